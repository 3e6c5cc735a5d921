/*
 * Gives a scene test its component types and its AR backends. RegisterMainSceneComponents fills
 * the shared registry, so it has to run before a scene is built that names those types.
 * SimulatedAr then owns one simulated ARCore service and one simulated ARKit session, both built
 * from the same room, and makes them the current ones through static pointers. Those pointers are
 * shared state: a second SimulatedAr would replace the first one's backends, and its end would
 * leave none current.
 */
#pragma once

// The host wiring the scene tests share with the simulator: every component the main scene
// names, registered once, and the simulated AR backends of both phones on a room, current for
// as long as the object lives.

#include "controller/components.h"
#include "editing/components.h"
#include "interaction/components.h"
#include "platform/ar/arcore/arcore_service.h"
#include "platform/ar/arcore/simulated_service.h"
#include "platform/ar/arkit/arkit_session.h"
#include "platform/ar/arkit/simulated_session.h"
#include "platform/ar/environment.h"
#include "platform/input/input_module.h"
#include "platform/render/render_module.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/ui/ui_module.h"
#include "ui/components.h"

#include <memory>

namespace TestSupport {

inline void RegisterMainSceneComponents() {
    // The flag outlives a single test, so later calls in the same process return without
    // registering the types twice.
    static bool registered = false;
    if (registered) return;
    auto& registry = Platform::ComponentRegistry::Instance();
    Orvanto::RegisterControllerComponents(registry);
    Orvanto::RegisterEditingComponents(registry);
    Orvanto::RegisterInteractionComponents(registry);
    Orvanto::RegisterUiComponents(registry);
    Platform::InputModule::RegisterComponents(registry);
    Platform::RenderModule::RegisterComponents(registry);
    Platform::UiModule::RegisterComponents(registry);
    registered = true;
}

class SimulatedAr {
public:
    SimulatedAr(std::shared_ptr<const Platform::Ar::Environment> room, Platform::Runtime& runtime)
        : m_ArCore(std::make_unique<Platform::ArCore::SimulatedService>(room)),
          m_ArKit(std::make_unique<Platform::ArKit::SimulatedSession>(room)) {
        Platform::ArCore::Service::SetCurrent(m_ArCore.get());
        Platform::ArKit::Session::SetCurrent(m_ArKit.get());
        m_ArKit->Attach(runtime);
    }
    ~SimulatedAr() {
        // This body runs before the unique_ptr members are destroyed, so neither static pointer is
        // left on a dead backend.
        m_ArKit->Detach();
        Platform::ArCore::Service::SetCurrent(nullptr);
        Platform::ArKit::Session::SetCurrent(nullptr);
    }
    SimulatedAr(const SimulatedAr&) = delete;
    SimulatedAr& operator=(const SimulatedAr&) = delete;

private:
    std::unique_ptr<Platform::ArCore::SimulatedService> m_ArCore;
    std::unique_ptr<Platform::ArKit::SimulatedSession> m_ArKit;
};

} // namespace TestSupport
