#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto {

// Registers the presentation-interaction components by name, with their author-set fields and
// the operations CallbackLists may call: "XrEventManager", "XrEventThrower",
// "XrEventThrowerSequence", "XrEventHandler", "DoAction", "Layer", "LayerButton",
// "LayerGroupButton", "XrEventArgsBehavior", "XrAnimatorHelper", "XrMaterialHelper",
// "XrSpecialFunctionsHelper", "XrObjectHelper". Main thread, once at start-up.
void RegisterInteractionComponents(Platform::ComponentRegistry& registry);

} // namespace Orvanto
