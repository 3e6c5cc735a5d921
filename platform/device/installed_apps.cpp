#include "platform/device/installed_apps.h"

#include "platform/app/application.h"
#include "platform/device/android_bridge.h"
#include "platform/device/device_simulation.h"

#include <string>

namespace Platform {

void InstalledApps::SetInstalled(std::string_view androidPackage, std::string_view urlScheme, bool installed) {
    if (!androidPackage.empty()) {
        // A host that installed its own bridge keeps its own idea of the installed packages.
        if (Android::SimulatedJavaBridge* bridge = SimulatedBridge()) {
            if (installed) {
                bridge->AddInstalledPackage(std::string(androidPackage));
            } else {
                bridge->RemoveInstalledPackage(std::string(androidPackage));
            }
        }
    }
    if (!urlScheme.empty()) {
        Application::SetUrlSchemeOpens(urlScheme, installed);
    }
}

} // namespace Platform
