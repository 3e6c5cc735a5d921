/*
 * Keeps a mutex-guarded list of reset functions that stay registered from one reset to the next,
 * and on a reset runs them first and the platform's own resets after them.
 */
#include "platform/process/process_state.h"

#include "platform/app/application.h"
#include "platform/app/frame_clock.h"
#include "platform/app/screen.h"
#include "platform/app/wall_clock.h"
#include "platform/ar/arcore/arcore_service.h"
#include "platform/ar/arkit/arkit_session.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/device/device_simulation.h"
#include "platform/input/input.h"
#include "platform/render/render_settings.h"

#include <mutex>
#include <vector>

namespace Platform {

namespace {

struct Hooks {
    std::mutex Mutex;
    std::vector<std::function<void()>> List;
};

// A local static, so a hook can be added even during static initialisation.
Hooks& ResetHooks() {
    static Hooks hooks;
    return hooks;
}

} // namespace

void AddProcessResetHook(std::function<void()> reset) {
    Hooks& hooks = ResetHooks();
    std::lock_guard lock(hooks.Mutex);
    hooks.List.push_back(std::move(reset));
}

void ResetProcessState() {
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(ResetHooks().Mutex);
        // The hooks run from this copy with the mutex released; calling them under it would
        // deadlock when one adds another. A hook added that way first runs at the next reset.
        hooks = ResetHooks().List; // a hook may add another
    }
    for (const auto& reset : hooks) reset();

    // Asset sets kept for clones of packages unloaded without their objects: no clone outlives
    // the run that made it.
    AssetBundle::UnloadUnusedAssets();
    ArCore::Service::SetCurrent(nullptr);
    ArKit::Session::SetCurrent(nullptr);
    ResetDeviceSimulation();
    Input::Reset();
    RenderSettings::Reset();
    Screen::Reset();
    WallClock::Unfix();
    FrameClock::Instance().Reset();
    Application::Reset();
}

} // namespace Platform
