/*
 * Resolves calls when they are added and runs them later without any lookup. Both Add overloads
 * find the target's registered type and pass it to AddCall, which selects the overload, fits the
 * argument and appends the finished entry. Invoke then walks the shared vector, while every change
 * goes through MutableCalls, which copies that vector first if someone else holds it.
 */
#include "platform/scene/callback_list.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"

#include <fmt/format.h>

#include <exception>

namespace Platform {

const char* ArgKindName(ArgKind kind) {
    switch (kind) {
    case ArgKind::None: return "none";
    case ArgKind::String: return "string";
    case ArgKind::Int: return "int";
    case ArgKind::Float: return "float";
    case ArgKind::Bool: return "bool";
    case ArgKind::Object: return "object";
    }
    return "?";
}

// The cast relies on ArgKind listing its values in the order of the variant's alternatives: an int
// is alternative 2, and ArgKind::Int is 2. Reordering one without the other would select wrong
// overloads.
ArgKind KindOf(const CallArgument& argument) { return static_cast<ArgKind>(argument.index()); }

void CallbackList::Invoke() const {
    if (!m_Calls) return;
    // Held, not copied: a call may change this list, or destroy the component that owns it.
    const std::shared_ptr<const std::vector<Call>> calls = m_Calls;
    for (const Call& call : *calls) {
        try {
            if (call.Listener) {
                call.Listener();
                continue;
            }
            // The target is looked up just before its own call, so one destroyed by an earlier
            // call in the same run is skipped.
            SceneEntity* target = call.Target.Get();
            if (!target || !call.Operation) continue;
            call.Operation->Call(*target, call.Argument);
        } catch (const std::exception& e) {
            Log::Error(fmt::format("Callback \"{}\" failed: {}", call.Operation ? call.Operation->Name : "listener", e.what()));
        }
    }
}

namespace {

// Appends nothing on failure, so the list is unchanged whenever this returns false. targetName is
// used only for the message about an unregistered type.
bool AddCall(CallbackList& list, SceneEntity& target, const ComponentType* type, std::string_view operation,
             CallArgument argument, const char* targetName) {
    if (!type) {
        Log::Error(fmt::format("Cannot call \"{}\" on {}: its type is not registered", operation, targetName));
        return false;
    }
    std::string error;
    auto op = SelectOperation(*type, operation, KindOf(argument), error);
    if (!op) {
        Log::Error(error);
        return false;
    }
    CallbackList::Call call;
    call.Target = Ref<SceneEntity>(&target);
    // Must come before op is moved below. An integer 2 given to a float operation is stored as
    // 2.0f, so the operation finds the alternative it expects each time it runs.
    call.Argument = FitArgument(*op, std::move(argument));
    call.Operation = std::move(op);
    list.Add(std::move(call));
    return true;
}

} // namespace

bool CallbackList::Add(SceneObject& target, std::string_view operation, CallArgument argument,
                       const ComponentRegistry* registry) {
    const ComponentRegistry& r = registry ? *registry : ComponentRegistry::Instance();
    return AddCall(*this, target, &r.ObjectType(), operation, std::move(argument), target.Name().c_str());
}

bool CallbackList::Add(Component& target, std::string_view operation, CallArgument argument, const ComponentRegistry* registry) {
    const ComponentRegistry& r = registry ? *registry : ComponentRegistry::Instance();
    // The name is a temporary string, but it lives until AddCall returns, which is as long as the
    // pointer is used.
    return AddCall(*this, target, r.TypeOf(target), operation, std::move(argument), target.TypeName().c_str());
}

void CallbackList::AddListener(std::function<void()> listener) {
    Call call;
    call.Listener = std::move(listener);
    MutableCalls().push_back(std::move(call));
}

const std::vector<CallbackList::Call>& CallbackList::Calls() const {
    // Lets callers iterate a list that never had a call, or was cleared, without a null check.
    static const std::vector<Call> k_None;
    return m_Calls ? *m_Calls : k_None;
}

std::vector<CallbackList::Call>& CallbackList::MutableCalls() {
    // While Invoke runs it holds a second reference, so the count is 2 and a call that adds to its
    // own list gets a fresh copy here; the running loop keeps the old vector. Copies of a
    // CallbackList share a vector in the same way until one changes.
    if (!m_Calls)
        m_Calls = std::make_shared<std::vector<Call>>();
    else if (m_Calls.use_count() > 1)
        m_Calls = std::make_shared<std::vector<Call>>(*m_Calls);
    return *m_Calls;
}

} // namespace Platform
