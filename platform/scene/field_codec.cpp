/*
 * Turns JSON values into vectors, colours, rotations, node paths and callback lists, returning an
 * error text that is empty on success. ReadRotation builds on ReadFloats, which finishes its
 * checks before it writes. Callback lists are read in two stages: each valid entry is added at
 * once, while its target and object argument are queued on the LoadContext and filled in later.
 * The list must stay at the same address until those resolvers have run.
 */
#include "platform/scene/field_codec.h"

#include "platform/scene/component_registry.h"
#include "platform/scene/transform.h"

#include <cctype>
#include <optional>

namespace Platform {

std::string JsonKindName(const nlohmann::json& v) {
    switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "an integer";
    case nlohmann::json::value_t::number_float: return "a number";
    case nlohmann::json::value_t::array: return "a list";
    case nlohmann::json::value_t::object: return "an object";
    default: return "an unsupported value";
    }
}

namespace {

// Scales the hex number so that 255 becomes 1: "7F" is 7 * 16 + 15 = 127, about 0.498. The length
// is not checked here; the caller passes two characters.
std::optional<float> HexByte(std::string_view s) {
    int value = 0;
    for (char ch : s) {
        int d = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                : (ch >= 'a' && ch <= 'f')                   ? ch - 'a' + 10
                : (ch >= 'A' && ch <= 'F')                   ? ch - 'A' + 10
                                                             : -1;
        if (d < 0) return std::nullopt;
        value = value * 16 + d;
    }
    return static_cast<float>(value) / 255.0f;
}

} // namespace

// The output needs room for count floats, and count may be at most 4, the size of the name tables
// and local copies.
std::string ReadFloats(const nlohmann::json& v, float* out, int count, bool colour) {
    static const char* const k_Xyzw[] = {"x", "y", "z", "w"};
    static const char* const k_Rgba[] = {"r", "g", "b", "a"};
    if (v.is_array()) {
        int n = static_cast<int>(v.size());
        // A colour list may leave out alpha: [1, 0, 0] has n = 3 against count = 4, passes here,
        // and gets 1 as its fourth value below.
        bool rgb = colour && count == 4 && n == 3;
        if (n != count && !rgb) return fmt::format("expected a list of {} numbers, got {} items", count, n);
        for (int i = 0; i < n; ++i)
            if (!v[i].is_number()) return fmt::format("item {} is {}, not a number", i, JsonKindName(v[i]));
        for (int i = 0; i < n; ++i) out[i] = v[i].get<float>();
        if (rgb) out[3] = 1.0f;
        return {};
    }
    if (v.is_object()) {
        // Read into a copy: a value with an error leaves the field as it was.
        float read[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The presence of "r" picks the letters, so a colour object may also be written with x, y,
        // z and w, but one value cannot mix the two sets.
        const char* const* names = (colour && v.contains("r")) ? k_Rgba : k_Xyzw;
        for (int i = 0; i < count; ++i) {
            auto it = v.find(names[i]);
            if (it == v.end()) {
                // Only alpha may be absent, and read[3] already holds 1; a missing w is still an
                // error.
                if (names == k_Rgba && i == 3) continue;
                return fmt::format("missing \"{}\"", names[i]);
            }
            if (!it->is_number()) return fmt::format("\"{}\" is not a number", names[i]);
            read[i] = it->get<float>();
        }
        for (const auto& [key, value] : v.items()) {
            bool known = false;
            for (int i = 0; i < count; ++i) known = known || key == names[i];
            if (!known) return fmt::format("unknown key \"{}\"", key);
        }
        for (int i = 0; i < count; ++i) out[i] = read[i];
        return {};
    }
    if (colour && count == 4 && v.is_string()) {
        std::string s = v.get<std::string>();
        if (!s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9)) {
            float rgba[4] = {0, 0, 0, 1};
            // Pair i starts at character 1 + 2i, past the '#'. Seven characters give i = 0 to 2
            // and leave alpha at 1; nine give a fourth pair for alpha.
            for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
                auto b = HexByte(std::string_view(s).substr(1 + i * 2, 2));
                if (!b) return fmt::format("\"{}\" is not a colour", s);
                rgba[i] = *b;
            }
            for (int i = 0; i < 4; ++i) out[i] = rgba[i];
            return {};
        }
        return fmt::format("\"{}\" is not a colour (\"#RRGGBB\" or \"#RRGGBBAA\")", s);
    }
    return fmt::format("expected a list of {} numbers, got {}", count, JsonKindName(v));
}

std::string ReadRotation(const nlohmann::json& v, glm::quat& out) {
    if (v.is_array() && v.size() == 3) {
        glm::vec3 e;
        if (std::string error = ReadFloats(v, &e.x, 3, false); !error.empty()) return error;
        out = Transform::Euler(e);
        return {};
    }
    glm::vec4 q;
    if (v.is_array() || v.is_object()) {
        // For a list, the ReadFloats text would speak only of four numbers, so one naming both
        // forms replaces it; an object keeps its more exact message.
        if (std::string error = ReadFloats(v, &q.x, 4, false); !error.empty())
            return v.is_array() ? "expected [x, y, z] Euler degrees or an [x, y, z, w] quaternion" : error;
        float len = glm::length(q);
        // Written as a negation so that a NaN length is refused too, and checked before the
        // divisions below.
        if (!(len > 1e-6f)) return "the quaternion has zero length";
        // The glm constructor takes w first, while the JSON order is x, y, z, w. Dividing by the
        // length turns [0, 0, 0, 2] into w = 1 with x, y and z at 0.
        out = glm::quat(q.w / len, q.x / len, q.y / len, q.z / len);
        return {};
    }
    return fmt::format("expected [x, y, z] Euler degrees or an [x, y, z, w] quaternion, got {}", JsonKindName(v));
}

// Null is a success with isNull set and path left untouched. An empty string counts as a path, not
// as null.
std::string ReadPath(const nlohmann::json& v, std::string& path, bool& isNull) {
    isNull = false;
    if (v.is_null()) {
        isNull = true;
        return {};
    }
    if (v.is_string()) {
        path = v.get<std::string>();
        return {};
    }
    if (v.is_object() && v.size() == 1 && v.contains("path") && v["path"].is_string()) {
        path = v["path"].get<std::string>();
        return {};
    }
    return fmt::format("expected a node path, got {}", JsonKindName(v));
}

namespace {

std::optional<ArgKind> ParseKind(const std::string& s) {
    for (ArgKind k : {ArgKind::None, ArgKind::String, ArgKind::Int, ArgKind::Float, ArgKind::Bool, ArgKind::Object})
        if (s == ArgKindName(k)) return k;
    return std::nullopt;
}

// Finds the component of `type` on `target`, or the object itself when `type` is null.
SceneEntity* PickEntity(SceneObject& target, const ComponentType* type) {
    if (!type) return &target;
    // The first match in component order wins when the object has several of the type; a type
    // without an IsInstance test matches none.
    for (Component* c : target.Components())
        if (type->IsInstance && type->IsInstance(*c)) return c;
    return nullptr;
}

} // namespace

// A bad entry is reported and skipped while the others still load. A value that is not a list
// returns before Clear and keeps the old calls; any list replaces them, even if its entries all
// fail.
std::string FieldCodec<CallbackList>::Read(const nlohmann::json& v, CallbackList& out, LoadContext& context) {
    if (!v.is_array()) return fmt::format("expected a list of calls, got {}", JsonKindName(v));
    out.Clear();
    const ComponentRegistry& registry = context.Registry();
    std::string errors;
    auto fail = [&](std::size_t i, const std::string& e) {
        errors += fmt::format("{}call {}: {}", errors.empty() ? "" : "; ", i, e);
    };
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto& entry = v[i];
        if (!entry.is_object()) {
            fail(i, "not an object");
            continue;
        }
        std::string unknownKey;
        for (const auto& [key, value] : entry.items())
            if (key != "target" && key != "component" && key != "operation" && key != "argument" && key != "kind")
                unknownKey = key;
        if (!unknownKey.empty()) {
            fail(i, fmt::format("unknown key \"{}\"", unknownKey));
            continue;
        }
        if (!entry.contains("target") || !entry["target"].is_string()) {
            fail(i, "no \"target\" path");
            continue;
        }
        if (!entry.contains("operation") || !entry["operation"].is_string()) {
            fail(i, "no \"operation\" name");
            continue;
        }
        const std::string targetPath = entry["target"].get<std::string>();
        const std::string operation = entry["operation"].get<std::string>();
        const ComponentType* componentType = nullptr;
        if (entry.contains("component")) {
            if (!entry["component"].is_string()) {
                fail(i, "\"component\" is not a type name");
                continue;
            }
            std::string name = entry["component"].get<std::string>();
            componentType = registry.Find(name);
            if (!componentType) {
                fail(i, fmt::format("unknown component type \"{}\"", name));
                continue;
            }
        }
        // Without a component the operation is looked up on the object type, in step with
        // PickEntity, which returns the object itself for a null type.
        const ComponentType& type = componentType ? *componentType : registry.ObjectType();

        // The argument and its kind.
        CallArgument argument;
        std::string objectPath;
        const ComponentType* objectType = nullptr;
        const nlohmann::json arg = entry.value("argument", nlohmann::json());
        std::string argError;
        if (arg.is_string())
            argument = arg.get<std::string>();
        else if (arg.is_boolean())
            argument = arg.get<bool>();
        else if (arg.is_number_integer()) {
            long long n = arg.get<long long>();
            // Compared while still long long, since the narrowing below would change the value:
            // 3000000000 sets argError, and the entry is dropped before the narrowed number is
            // used.
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                argError = fmt::format("argument {} is out of range", n);
            argument = static_cast<int>(n);
        } else if (arg.is_number_float())
            argument = arg.get<float>();
        else if (arg.is_object()) {
            if (!arg.contains("object") || !arg["object"].is_string())
                argError = "an object argument is {\"object\": \"path\"} with an optional \"component\"";
            else {
                objectPath = arg["object"].get<std::string>();
                if (arg.contains("component")) {
                    objectType = arg["component"].is_string() ? registry.Find(arg["component"].get<std::string>()) : nullptr;
                    if (!objectType)
                        argError = fmt::format("unknown component type {} of the object argument", arg["component"].dump());
                }
                // An empty Ref makes KindOf report an object argument now; the second resolver
                // below puts the entity in.
                argument = Ref<SceneEntity>();
            }
        } else if (!arg.is_null())
            argError = fmt::format("unsupported argument {}", JsonKindName(arg));
        if (!argError.empty()) {
            fail(i, argError);
            continue;
        }
        ArgKind given = KindOf(argument);
        if (entry.contains("kind")) {
            auto k = entry["kind"].is_string() ? ParseKind(entry["kind"].get<std::string>()) : std::nullopt;
            if (!k) {
                fail(i, fmt::format("unknown kind {}", entry["kind"].dump()));
                continue;
            }
            // The stated kind must match the value, except that an integer may be declared Float,
            // because 2 in JSON is an integer even where 2.0 is meant.
            if (*k != given && !(*k == ArgKind::Float && given == ArgKind::Int)) {
                fail(i, fmt::format("the argument is {}, not {}", ArgKindName(given), ArgKindName(*k)));
                continue;
            }
            // Converted before the operation is selected, with given updated too, so that
            // selection goes by Float and not by Int.
            if (*k == ArgKind::Float)
                argument = FitArgument(OperationInfo{"", ArgKind::Float, {}, {}}, argument), given = ArgKind::Float;
        }
        std::string opError;
        auto op = SelectOperation(type, operation, given, opError);
        if (!op) {
            fail(i, opError);
            continue;
        }
        CallbackList::Call call;
        call.Operation = op;
        call.Argument = FitArgument(*op, std::move(argument));
        // Falls behind i once an entry is skipped: if entry 0 failed, entry 1 is stored at 0. The
        // resolvers write by index and report by i.
        const std::size_t index = out.Count();
        out.Add(std::move(call));
        CallbackList* list = &out;
        // Paths and numbers are copied because the resolver outlives these locals; the list and
        // the component type are held by pointer and must still exist when it runs.
        context.ResolveLater(targetPath, [list, index, componentType, targetPath, i](SceneObject& target, LoadContext& ctx) {
            SceneEntity* entity = PickEntity(target, componentType);
            if (!entity) {
                // componentType is not null here, because PickEntity fails only when given a type.
                ctx.Error(fmt::format("call {}: target \"{}\" has no component \"{}\"", i, targetPath, componentType->Name));
                return;
            }
            list->MutableCalls()[index].Target = Ref<SceneEntity>(entity);
        });
        if (op->Kind == ArgKind::Object) {
            context.ResolveLater(objectPath, [list, index, objectType, objectPath, i](SceneObject& target, LoadContext& ctx) {
                SceneEntity* entity = PickEntity(target, objectType);
                if (!entity) {
                    ctx.Error(fmt::format("call {}: argument \"{}\" has no component \"{}\"", i, objectPath, objectType->Name));
                    return;
                }
                list->MutableCalls()[index].Argument = Ref<SceneEntity>(entity);
            });
        }
    }
    return errors;
}

// Covers both places where a call holds a reference: its target and an object argument. Arguments
// of other kinds stay as they are.
void RemapRefs(CallbackList& list, const CloneContext& context) {
    for (auto& call : list.MutableCalls()) {
        RemapRefs(call.Target, context);
        if (auto* ref = std::get_if<Ref<SceneEntity>>(&call.Argument)) RemapRefs(*ref, context);
    }
}

} // namespace Platform
