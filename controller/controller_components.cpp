/*
 * Fills the component registry with what a presentation scene needs: the event, content and
 * tracker groups first, then GameManager with its fields and operations. The quoted names are
 * separate from the C++ members, so renaming a member does not change the name that the registry
 * knows.
 */
#include "controller/components.h"

#include "core/components.h"

#include "ar/components.h"
#include "content/components.h"
#include "controller/game_manager.h"
#include "core/template_reference.h"
#include "platform/scene/component_registry.h"

namespace Orvanto {

void RegisterControllerComponents(Platform::ComponentRegistry& registry) {
    RegisterCoreEventsComponents(registry);
    RegisterContentComponents(registry);
    RegisterArComponents(registry);
    using AR::GameManager;
    // The operations listed here return nothing. The commands that return a task, such as
    // BackToOVTApp and TryOVTAR, are not among them.
    registry.Register<GameManager>("GameManager")
        .Field("MainCamera", &GameManager::MainCamera)
        .Field("ArCorePrefab", &GameManager::ArCorePrefab)
        .Field("ArKitPrefab", &GameManager::ArKitPrefab)
        .Field("Testing", &GameManager::Testing)
        .Field("DefaultSkyColor", &GameManager::DefaultSkyColor)
        .Field("DefaultEquatorColor", &GameManager::DefaultEquatorColor)
        .Field("DefaultGroundColor", &GameManager::DefaultGroundColor)
        .Operation("ResetTracker", &GameManager::ResetTracker)
        .Operation("ChangeObjectPosition", &GameManager::ChangeObjectPosition)
        .Operation("EditScaleAndRotation", &GameManager::EditScaleAndRotation)
        .Operation("EditPosition", &GameManager::EditPosition)
        .Operation("ToggleLightingSimulation", &GameManager::ToggleLightingSimulation)
        .Operation("ExitApplication", &GameManager::ExitApplication);
}

} // namespace Orvanto
