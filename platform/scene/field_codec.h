#pragma once

// How an author-set field is read from its JSON value, and how its references are re-pointed
// when a live object is cloned. Supported out of the box: bool, integers, float/double,
// std::string, glm::vec2/vec3/vec4 (vec4 also takes colours: "#RRGGBB", "#RRGGBBAA", [r,g,b],
// [r,g,b,a] or {"r","g","b","a"}), glm::quat ([x,y,z] Euler degrees or [x,y,z,w]),
// std::vector<T> of any supported T, Ref<SceneObject> and Ref<SomeComponent> (a node path, or
// null), and CallbackList. Enumerations are registered with their names (ComponentTypeBuilder).
//
// A value with an error leaves its field as it was (list items: see FieldCodec<std::vector>).
//
// A new field type is supported by specialising FieldCodec<T> with
//     static std::string Read(const nlohmann::json& value, T& out, LoadContext& context);
// returning "" on success or the error text, and, when T holds Refs, by an overload of
// RemapRefs(T&, const CloneContext&) found by argument-dependent lookup.

#include "platform/scene/callback_list.h"
#include "platform/scene/load_context.h"
#include "platform/scene/scene_object.h"

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace Platform {

template <class T, class Enable = void>
struct FieldCodec; // no codec for this field type: specialise Platform::FieldCodec<T>

std::string JsonKindName(const nlohmann::json& value); // "string", "number", ... for messages

template <>
struct FieldCodec<bool> {
    static std::string Read(const nlohmann::json& v, bool& out, LoadContext&) {
        if (!v.is_boolean()) return fmt::format("expected a boolean, got {}", JsonKindName(v));
        out = v.get<bool>();
        return {};
    }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::string Read(const nlohmann::json& v, T& out, LoadContext&) {
        if (v.is_number_integer()) {
            if (v.is_number_unsigned()) {
                auto u = v.get<std::uint64_t>();
                if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return fmt::format("{} is out of range", u);
                out = static_cast<T>(u);
                return {};
            }
            auto i = v.get<std::int64_t>();
            if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                (i > 0 && static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
                return fmt::format("{} is out of range", i);
            out = static_cast<T>(i);
            return {};
        }
        return fmt::format("expected an integer, got {}", JsonKindName(v));
    }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static std::string Read(const nlohmann::json& v, T& out, LoadContext&) {
        if (!v.is_number()) return fmt::format("expected a number, got {}", JsonKindName(v));
        out = v.get<T>();
        return {};
    }
};

template <>
struct FieldCodec<std::string> {
    static std::string Read(const nlohmann::json& v, std::string& out, LoadContext&) {
        if (!v.is_string()) return fmt::format("expected a string, got {}", JsonKindName(v));
        out = v.get<std::string>();
        return {};
    }
};

// Vectors: [x, y(, z(, w))] or {"x":..,"y":..}. Implemented in field_codec.cpp.
std::string ReadFloats(const nlohmann::json& v, float* out, int count, bool colour);

template <>
struct FieldCodec<glm::vec2> {
    static std::string Read(const nlohmann::json& v, glm::vec2& out, LoadContext&) { return ReadFloats(v, &out.x, 2, false); }
};
template <>
struct FieldCodec<glm::vec3> {
    static std::string Read(const nlohmann::json& v, glm::vec3& out, LoadContext&) { return ReadFloats(v, &out.x, 3, false); }
};
template <>
struct FieldCodec<glm::vec4> {
    static std::string Read(const nlohmann::json& v, glm::vec4& out, LoadContext&) { return ReadFloats(v, &out.x, 4, true); }
};

// [x, y, z] Euler degrees, [x, y, z, w] quaternion (normalised), or {"x","y","z","w"}.
std::string ReadRotation(const nlohmann::json& v, glm::quat& out);

template <>
struct FieldCodec<glm::quat> {
    static std::string Read(const nlohmann::json& v, glm::quat& out, LoadContext&) { return ReadRotation(v, out); }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static std::string Read(const nlohmann::json& v, std::vector<T>& out, LoadContext& context) {
        if (!v.is_array()) return fmt::format("expected a list, got {}", JsonKindName(v));
        std::vector<T> items(v.size());
        std::string errors;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (std::string e = FieldCodec<T>::Read(v[i], items[i], context); !e.empty())
                errors += fmt::format("{}item {}: {}", errors.empty() ? "" : "; ", i, e);
        }
        // The good items load; a bad one keeps its type's default. References inside the items
        // resolve into `items` storage, which the move keeps in place.
        out = std::move(items);
        return errors;
    }
};

// A path string, or null for no reference. An object form {"path": "A/B"} is accepted too.
std::string ReadPath(const nlohmann::json& v, std::string& path, bool& isNull);

template <>
struct FieldCodec<Ref<SceneObject>> {
    static std::string Read(const nlohmann::json& v, Ref<SceneObject>& out, LoadContext& context) {
        std::string path;
        bool isNull = false;
        if (std::string e = ReadPath(v, path, isNull); !e.empty()) return e;
        out.Reset();
        if (isNull) return {};
        Ref<SceneObject>* slot = &out;
        context.ResolveLater(path, [slot](SceneObject& target, LoadContext&) { *slot = target.GetRef(); });
        return {};
    }
};

template <class C>
struct FieldCodec<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static std::string Read(const nlohmann::json& v, Ref<C>& out, LoadContext& context) {
        std::string path;
        bool isNull = false;
        if (std::string e = ReadPath(v, path, isNull); !e.empty()) return e;
        out.Reset();
        if (isNull) return {};
        Ref<C>* slot = &out;
        context.ResolveLater(path, [slot, path](SceneObject& target, LoadContext& ctx) {
            if (C* c = target.GetComponent<C>())
                *slot = RefTo(c);
            else
                ctx.Error(fmt::format("target \"{}\" has no component of the field's type", path));
        });
        return {};
    }
};

// [{"target": "A/B", "component": "Layer", "operation": "SetActive", "argument": true}, ...];
// see README.md. Implemented in field_codec.cpp.
template <>
struct FieldCodec<CallbackList> {
    static std::string Read(const nlohmann::json& v, CallbackList& out, LoadContext& context);
};

// Re-pointing references into a cloned hierarchy.
template <class T>
void RemapRefs(T&, const CloneContext&) {}
template <class T>
void RemapRefs(Ref<T>& ref, const CloneContext& context) {
    if (T* target = ref.Get()) {
        SceneEntity* mapped = context.Map(static_cast<SceneEntity*>(target));
        ref = Ref<T>(dynamic_cast<T*>(mapped));
    }
}
void RemapRefs(CallbackList& list, const CloneContext& context);
template <class T>
void RemapRefs(std::vector<T>& items, const CloneContext& context) {
    for (auto& item : items) RemapRefs(item, context);
}

} // namespace Platform
