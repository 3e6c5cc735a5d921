#pragma once

// An author-configured ordered list of calls. Each call names a target (a scene object or one of
// its components), one of the target type's published operations (see ComponentRegistry) and at
// most one fixed argument. Invoke makes the calls in order. Main thread only.

#include "platform/scene/ref.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Platform {

class SceneObject;
class ComponentRegistry;

// The argument kinds an operation may take. The order matches CallArgument's alternatives.
enum class ArgKind { None, String, Int, Float, Bool, Object };
const char* ArgKindName(ArgKind kind); // "none", "string", "int", "float", "bool", "object"

// A fixed argument: nothing, text, integer, float, boolean or an object reference (a scene object
// or a component).
using CallArgument = std::variant<std::monostate, std::string, int, float, bool, Ref<SceneEntity>>;
ArgKind KindOf(const CallArgument& argument);

// A published operation of a component type (or of SceneObject).
struct OperationInfo {
    std::string Name;
    ArgKind Kind = ArgKind::None;
    // The C++ parameter type for Object operations ("SceneObject", a component type name), for
    // messages.
    std::string ObjectType;
    // Runs the operation on `target` (a SceneObject for SceneObject operations, else a component
    // of the registered type). `argument` holds the alternative that matches Kind.
    std::function<void(SceneEntity& target, const CallArgument& argument)> Call;
};

class CallbackList {
public:
    struct Call {
        Ref<SceneEntity> Target;                        // empty: skipped when run
        std::shared_ptr<const OperationInfo> Operation; // null for code listeners
        CallArgument Argument;
        std::function<void()> Listener; // set instead of Target/Operation for code listeners
    };

    // Runs every call in order. Calls whose target is gone are skipped; an exception escaping one
    // call is logged and the next call still runs. Calls added or removed while running take
    // effect from the next Invoke.
    void Invoke() const;

    // Appends a call of `operation` on `target`; the operation is looked up by name and argument
    // kind in `registry` (the global one by default). Logs an error and returns false when the
    // target type has no such operation.
    bool Add(SceneObject& target, std::string_view operation, CallArgument argument = {},
             const ComponentRegistry* registry = nullptr);
    bool Add(class Component& target, std::string_view operation, CallArgument argument = {},
             const ComponentRegistry* registry = nullptr);
    // Appends a resolved call (used by the loaders).
    void Add(Call call) { MutableCalls().push_back(std::move(call)); }
    // Appends a code listener.
    void AddListener(std::function<void()> listener);

    std::size_t Count() const { return m_Calls ? m_Calls->size() : 0; }
    bool Empty() const { return Count() == 0; }
    void Clear() { m_Calls.reset(); }
    const std::vector<Call>& Calls() const;
    std::vector<Call>& MutableCalls();

private:
    // Shared until changed, so that Invoke can hold the list it runs without copying it, and a
    // change made by a call (or the destruction of the list's owner) cannot disturb that run.
    std::shared_ptr<std::vector<Call>> m_Calls;
};

} // namespace Platform
