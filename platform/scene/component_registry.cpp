/*
 * Stores component types under two indexes and chooses the operation that fits a given kind of
 * argument. The name map owns each ComponentType while the C++ type map only points into it, so
 * Add has to keep the two in step. SelectOperation may accept an int for a float operation, so the
 * argument must pass through FitArgument before the call, because Convert reads exactly the kind
 * the operation declares.
 */
#include "platform/scene/component_registry.h"

#include <fmt/format.h>

namespace Platform {

const FieldInfo* ComponentType::FindField(std::string_view name) const {
    for (const auto& f : Fields)
        if (f.Name == name) return &f;
    return nullptr;
}

std::vector<std::shared_ptr<const OperationInfo>> ComponentType::FindOperations(std::string_view name) const {
    std::vector<std::shared_ptr<const OperationInfo>> found;
    for (const auto& op : Operations)
        if (op->Name == name) found.push_back(op);
    return found;
}

ComponentRegistry& ComponentRegistry::Instance() {
    static ComponentRegistry registry;
    return registry;
}

ComponentRegistry::ComponentRegistry() {
    m_ObjectType.Name = "SceneObject";
    auto setActive = std::make_shared<OperationInfo>();
    setActive->Name = "SetActive";
    setActive->Kind = ArgKind::Bool;
    // Both the cast and std::get throw on a mismatch: a target that is not a SceneObject, or an
    // argument that does not hold a bool.
    setActive->Call = [](SceneEntity& target, const CallArgument& argument) {
        dynamic_cast<SceneObject&>(target).SetActive(std::get<bool>(argument));
    };
    m_ObjectType.Operations.push_back(std::move(setActive));
}

ComponentType& ComponentRegistry::Add(std::string name, std::type_index type) {
    auto& slot = m_Types[name];
    // Replacing the slot below frees the old ComponentType, so type entries pointing at it must go
    // first or Find by type would return a dangling pointer.
    if (slot)
        for (auto it = m_ByType.begin(); it != m_ByType.end();)
            it = it->second == slot.get() ? m_ByType.erase(it) : std::next(it);
    slot = std::make_unique<ComponentType>();
    slot->Name = std::move(name);
    // A C++ type registered under two names stays findable by both, but lookup by type gives the
    // later one.
    m_ByType[type] = slot.get();
    return *slot;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = m_Types.find(name);
    return it == m_Types.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::Find(std::type_index type) const {
    auto it = m_ByType.find(type);
    return it == m_ByType.end() ? nullptr : it->second;
}

} // namespace Platform

namespace Platform {

std::shared_ptr<const OperationInfo> SelectOperation(const ComponentType& type, std::string_view name, ArgKind given,
                                                     std::string& error) {
    auto candidates = type.FindOperations(name);
    if (candidates.empty()) {
        error = fmt::format("unknown operation \"{}\" of \"{}\"", name, type.Name);
        return nullptr;
    }
    // An exact match wins whatever the registration order: given an int, an Int overload is taken
    // even if a Float one was added first. The fallback is one-way, so a float never selects an
    // Int overload.
    for (const auto& op : candidates)
        if (op->Kind == given) return op;
    if (given == ArgKind::Int)
        for (const auto& op : candidates)
            if (op->Kind == ArgKind::Float) return op;
    auto describe = [](ArgKind k) {
        if (k == ArgKind::None) return std::string("no argument");
        const std::string_view name = ArgKindName(k);
        return fmt::format("{} {} argument", std::string_view("aeiou").find(name.front()) != std::string_view::npos ? "an" : "a",
                           name);
    };
    std::string takes;
    for (const auto& op : candidates) takes += (takes.empty() ? "" : " or ") + describe(op->Kind);
    error = fmt::format("operation \"{}\" of \"{}\" takes {}, not {}", name, type.Name, takes, describe(given));
    return nullptr;
}

CallArgument FitArgument(const OperationInfo& operation, CallArgument argument) {
    // An int 3 becomes 3.0f for a Float operation; anything else passes through unchanged, even if
    // its kind does not match.
    if (operation.Kind == ArgKind::Float && std::holds_alternative<int>(argument))
        return static_cast<float>(std::get<int>(argument));
    return argument;
}

} // namespace Platform
