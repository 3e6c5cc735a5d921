/*
 * Binds two component types, which live in separate namespaces, to the plain names the registry
 * keeps for them.
 */
#include "core/components.h"

#include "core/dont_destroy_on_load.h"
#include "core/event_manager.h"
#include "platform/scene/component_registry.h"

namespace Orvanto {

void RegisterCoreEventsComponents(Platform::ComponentRegistry& registry) {
    registry.Register<AR::EventManager>("EventManager");
    registry.Register<XR::EventSystem::DontDestroyOnLoad>("DontDestroyOnLoad");
}

} // namespace Orvanto
