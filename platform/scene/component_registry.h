#pragma once

// Component types by name ("XrEventThrower"): how to make one, the author-set fields read from
// the JSON component objects of templates and scene files, and the public operations that
// CallbackLists may call. Registration:
//
//     Platform::ComponentRegistry::Instance().Register<Layer>("Layer")
//         .Field("LayerId", &Layer::LayerId)
//         .Field("Mode", &Layer::Mode, {{"SHOW", Mode::SHOW}, {"HIDE", Mode::HIDE}})
//         .Operation("ShowLayer", &Layer::ShowLayer)        // void ShowLayer(int)
//         .Operation("Play", &Layer::PlayByName)            // overloads by argument kind
//         .Operation("Play", &Layer::PlayByHelper);         //   (string form, object form)
//
// An operation takes no argument or one of: std::string (or const&, string_view), int (any
// integer type), float (or double), bool, SceneObject*, a component pointer (an object argument
// naming a scene object gives that object's first component of the type), or Ref<...> of those.
// Registration is main-thread work done once at start-up; registering a name again replaces it.

#include "platform/scene/callback_list.h"
#include "platform/scene/field_codec.h"
#include "platform/scene/load_context.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/template.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace Platform {

struct FieldInfo {
    std::string Name;
    // Reads the JSON value into the component; returns "" or the error text.
    std::function<std::string(Component&, const nlohmann::json&, LoadContext&)> Read;
    // Copies the value from an original component to its clone and re-points its references.
    std::function<void(const Component& from, Component& to, const CloneContext&)> Copy;
};

struct ComponentType {
    std::string Name;
    std::function<std::unique_ptr<Component>()> Create; // null for SceneObject
    std::function<bool(const Component&)> IsInstance;   // the component is this type or derived
    std::vector<FieldInfo> Fields;
    std::vector<std::shared_ptr<const OperationInfo>> Operations;

    const FieldInfo* FindField(std::string_view name) const;
    // Every overload of `name`.
    std::vector<std::shared_ptr<const OperationInfo>> FindOperations(std::string_view name) const;
};

namespace Detail {

template <class A>
using Plain = std::remove_cvref_t<A>;

template <class A>
constexpr ArgKind KindOfParameter() {
    using P = Plain<A>;
    if constexpr (std::is_same_v<P, std::string> || std::is_same_v<P, std::string_view>)
        return ArgKind::String;
    else if constexpr (std::is_same_v<P, bool>)
        return ArgKind::Bool;
    else if constexpr (std::is_integral_v<P>)
        return ArgKind::Int;
    else if constexpr (std::is_floating_point_v<P>)
        return ArgKind::Float;
    else
        return ArgKind::Object;
}

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};

// The object argument as a T* (a SceneObject or a component type).
template <class T>
T* ObjectAs(SceneEntity* entity) {
    if (!entity) return nullptr;
    if constexpr (std::is_same_v<T, SceneObject>) {
        if (auto* o = dynamic_cast<SceneObject*>(entity)) return o;
        if (auto* c = dynamic_cast<Component*>(entity)) return &c->GameObject();
        return nullptr;
    } else {
        if (auto* t = dynamic_cast<T*>(entity)) return t;
        if (auto* o = dynamic_cast<SceneObject*>(entity)) return o->GetComponent<T>();
        return nullptr;
    }
}

template <class A>
decltype(auto) Convert(const CallArgument& argument) {
    using P = Plain<A>;
    if constexpr (std::is_same_v<P, std::string> || std::is_same_v<P, std::string_view>)
        return P(std::get<std::string>(argument));
    else if constexpr (std::is_same_v<P, bool>)
        return std::get<bool>(argument);
    else if constexpr (std::is_integral_v<P>)
        return static_cast<P>(std::get<int>(argument));
    else if constexpr (std::is_floating_point_v<P>)
        return static_cast<P>(std::get<float>(argument));
    else if constexpr (IsRef<P>::value)
        return P(ObjectAs<typename IsRef<P>::Target>(std::get<Ref<SceneEntity>>(argument).Get()));
    else if constexpr (std::is_pointer_v<P>)
        return ObjectAs<std::remove_pointer_t<P>>(std::get<Ref<SceneEntity>>(argument).Get());
    else
        static_assert(sizeof(P) == 0, "unsupported operation parameter type");
}

template <class A>
std::string ObjectTypeName() {
    using P = Plain<A>;
    if constexpr (IsRef<P>::value)
        return typeid(typename IsRef<P>::Target).name();
    else if constexpr (std::is_pointer_v<P>)
        return typeid(std::remove_pointer_t<P>).name();
    else
        return {};
}

template <class T>
T& TargetAs(SceneEntity& target) {
    return dynamic_cast<T&>(target);
}

} // namespace Detail

class ComponentRegistry;

template <class T>
class ComponentTypeBuilder {
public:
    ComponentTypeBuilder(ComponentRegistry& registry, ComponentType& type) : m_Registry(registry), m_Type(type) {}

    // A field read with FieldCodec<M>.
    template <class C, class M>
    requires std::derived_from<T, C> ComponentTypeBuilder& Field(std::string name, M C::*member) {
        FieldInfo f;
        f.Name = std::move(name);
        f.Read = [member](Component& c, const nlohmann::json& v, LoadContext& ctx) {
            return FieldCodec<M>::Read(v, static_cast<T&>(c).*member, ctx);
        };
        f.Copy = [member](const Component& from, Component& to, const CloneContext& ctx) {
            M& target = static_cast<T&>(to).*member;
            target = static_cast<const T&>(from).*member;
            RemapRefs(target, ctx);
        };
        AddField(std::move(f));
        return *this;
    }

    // An enumeration field, written in JSON by its value's name (or its integer value).
    template <class C, class E>
    requires std::derived_from<T, C> && std::is_enum_v<E> ComponentTypeBuilder&
    Field(std::string name, E C::*member, std::vector<std::pair<std::string, E>> names) {
        FieldInfo f;
        f.Name = std::move(name);
        f.Read = [member, names](Component& c, const nlohmann::json& v, LoadContext&) -> std::string {
            E& out = static_cast<T&>(c).*member;
            std::string expected;
            for (const auto& [n, e] : names) {
                if ((v.is_string() && v.get<std::string>() == n) ||
                    (v.is_number_integer() && v.get<long long>() == static_cast<long long>(e))) {
                    out = e;
                    return {};
                }
                expected += (expected.empty() ? "" : ", ") + n;
            }
            return "unknown value " + v.dump() + " (expected one of " + expected + ")";
        };
        f.Copy = [member](const Component& from, Component& to, const CloneContext&) {
            static_cast<T&>(to).*member = static_cast<const T&>(from).*member;
        };
        AddField(std::move(f));
        return *this;
    }

    // A field with its own reader and copier.
    ComponentTypeBuilder& CustomField(FieldInfo field) {
        AddField(std::move(field));
        return *this;
    }

    template <class C, class R>
    requires std::derived_from<T, C> ComponentTypeBuilder& Operation(std::string name, R (C::*fn)()) {
        return AddOperation(std::move(name), ArgKind::None, {},
                            [fn](SceneEntity& t, const CallArgument&) { (Detail::TargetAs<T>(t).*fn)(); });
    }
    template <class C, class R, class A>
    requires std::derived_from<T, C> ComponentTypeBuilder& Operation(std::string name, R (C::*fn)(A)) {
        return AddOperation(std::move(name), Detail::KindOfParameter<A>(), Detail::ObjectTypeName<A>(),
                            [fn](SceneEntity& t, const CallArgument& a) { (Detail::TargetAs<T>(t).*fn)(Detail::Convert<A>(a)); });
    }
    template <class C, class R>
    requires std::derived_from<T, C> ComponentTypeBuilder& Operation(std::string name, R (C::*fn)() const) {
        return AddOperation(std::move(name), ArgKind::None, {},
                            [fn](SceneEntity& t, const CallArgument&) { (Detail::TargetAs<T>(t).*fn)(); });
    }
    template <class C, class R, class A>
    requires std::derived_from<T, C> ComponentTypeBuilder& Operation(std::string name, R (C::*fn)(A) const) {
        return AddOperation(std::move(name), Detail::KindOfParameter<A>(), Detail::ObjectTypeName<A>(),
                            [fn](SceneEntity& t, const CallArgument& a) { (Detail::TargetAs<T>(t).*fn)(Detail::Convert<A>(a)); });
    }
    // An operation given as a function of the component and the argument.
    ComponentTypeBuilder& Operation(std::string name, ArgKind kind, std::function<void(T&, const CallArgument&)> fn) {
        return AddOperation(std::move(name), kind, {},
                            [fn = std::move(fn)](SceneEntity& t, const CallArgument& a) { fn(Detail::TargetAs<T>(t), a); });
    }

    // Takes over the fields and operations of an already registered base type.
    template <class B>
    requires std::derived_from<T, B> ComponentTypeBuilder& Inherit();

    ComponentType& Type() { return m_Type; }

private:
    void AddField(FieldInfo field) {
        for (auto& f : m_Type.Fields)
            if (f.Name == field.Name) {
                f = std::move(field);
                return;
            }
        m_Type.Fields.push_back(std::move(field));
    }
    ComponentTypeBuilder& AddOperation(std::string name, ArgKind kind, std::string objectType,
                                       std::function<void(SceneEntity&, const CallArgument&)> call) {
        auto op = std::make_shared<OperationInfo>();
        op->Name = std::move(name);
        op->Kind = kind;
        op->ObjectType = std::move(objectType);
        op->Call = std::move(call);
        // An overload of the same name and kind replaces the earlier one.
        for (auto& existing : m_Type.Operations)
            if (existing->Name == op->Name && existing->Kind == op->Kind) {
                existing = std::move(op);
                return *this;
            }
        m_Type.Operations.push_back(std::move(op));
        return *this;
    }

    ComponentRegistry& m_Registry;
    ComponentType& m_Type;
};

class ComponentRegistry {
public:
    // The registry that scenes use unless given another.
    static ComponentRegistry& Instance();

    ComponentRegistry();
    ComponentRegistry(const ComponentRegistry&) = delete;
    ComponentRegistry& operator=(const ComponentRegistry&) = delete;

    template <class T>
    requires std::derived_from<T, Component> && std::default_initializable<T> ComponentTypeBuilder<T> Register(std::string name) {
        return Register<T>(std::move(name), [] { return std::make_unique<T>(); });
    }
    template <class T>
    requires std::derived_from<T, Component> ComponentTypeBuilder<T>
    Register(std::string name, std::function<std::unique_ptr<Component>()> create) {
        ComponentType& type = Add(std::move(name), typeid(T));
        type.Create = std::move(create);
        type.IsInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        return ComponentTypeBuilder<T>(*this, type);
    }

    const ComponentType* Find(std::string_view name) const;
    // The type registered for exactly this C++ type, or null.
    const ComponentType* Find(std::type_index type) const;
    // The registered type of a live component (its exact C++ type), or null.
    const ComponentType* TypeOf(const Component& component) const { return Find(std::type_index(typeid(component))); }
    // Operations published on SceneObject itself ("SetActive").
    const ComponentType& ObjectType() const { return m_ObjectType; }
    ComponentType& ObjectType() { return m_ObjectType; }

    // Called for every node after its components are made and before references resolve; lets
    // other layers add parts from node data (a mesh renderer for MeshIndex >= 0).
    using NodeBuilder = std::function<void(SceneObject&, const TemplateNode&, LoadContext&)>;
    void AddNodeBuilder(NodeBuilder builder) { m_NodeBuilders.push_back(std::move(builder)); }
    const std::vector<NodeBuilder>& NodeBuilders() const { return m_NodeBuilders; }

private:
    ComponentType& Add(std::string name, std::type_index type);

    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> m_Types;
    std::map<std::type_index, ComponentType*> m_ByType;
    ComponentType m_ObjectType;
    std::vector<NodeBuilder> m_NodeBuilders;
};

// Picks the overload of `name` for an argument of kind `given` (an integer also fits a float
// operation). On failure returns null and describes the problem in `error`.
std::shared_ptr<const OperationInfo> SelectOperation(const ComponentType& type, std::string_view name, ArgKind given,
                                                     std::string& error);
// The argument converted to the kind the operation takes (integer to float).
CallArgument FitArgument(const OperationInfo& operation, CallArgument argument);

template <class T>
template <class B>
requires std::derived_from<T, B> ComponentTypeBuilder<T>
&ComponentTypeBuilder<T>::Inherit() {
    if (const ComponentType* base = m_Registry.Find(std::type_index(typeid(B)))) {
        for (const auto& f : base->Fields) AddField(f);
        for (const auto& op : base->Operations) {
            bool present = false;
            for (const auto& mine : m_Type.Operations) present = present || (mine->Name == op->Name && mine->Kind == op->Kind);
            if (!present) m_Type.Operations.push_back(op);
        }
    }
    return *this;
}

} // namespace Platform
