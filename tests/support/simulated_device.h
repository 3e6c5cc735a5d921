#pragma once

// The simulated device every host of the viewer starts from: the application facts of `platform`
// with its file system in `deviceRoot`, and the device services' simulations as a fresh device
// has them (permissions granted when asked, no app group folders, no location). Nothing of
// GoogleTest: the benchmarks use it too.

#include "platform/app/application.h"
#include "platform/device/android_permissions.h"
#include "platform/device/ios_app_group.h"
#include "platform/device/location_service.h"

#include <string>

namespace TestSupport {

inline void ConfigureSimulatedDevice(Platform::RuntimePlatform platform, const std::string& deviceRoot) {
    Platform::DeviceProfile profile;
    profile.Platform = platform;
    profile.DeviceRoot = deviceRoot;
    Platform::Application::Configure(profile);
    Platform::Android::Permission::ResetSimulation();
    Platform::Android::Permission::SetDefaultPolicy(Platform::Android::PermissionPolicy::Granted());
    Platform::IOs::AppGroup::ResetSimulation();
    Platform::LocationService::Instance().ResetSimulation();
}

} // namespace TestSupport
