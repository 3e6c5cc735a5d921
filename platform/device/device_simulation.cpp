/*
 * Resets the simulated device services together and finds the simulated bridge behind the general
 * interface.
 */
#include "platform/device/device_simulation.h"

#include "platform/app/device_journal.h"
#include "platform/device/android_bridge.h"
#include "platform/device/android_permissions.h"
#include "platform/device/ios_app_group.h"
#include "platform/device/location_service.h"

namespace Platform {

void ResetDeviceSimulation() {
    Android::Permission::ResetSimulation();
    LocationService::Instance().ResetSimulation();
    IOs::AppGroup::ResetSimulation();
    Android::SetBridge(std::make_shared<Android::SimulatedJavaBridge>());
    // Cleared last, so that nothing recorded during the steps above is left in the journal.
    DeviceJournal::Instance().Clear();
}

Android::SimulatedJavaBridge* SimulatedBridge() { return dynamic_cast<Android::SimulatedJavaBridge*>(&Android::Bridge()); }

} // namespace Platform
