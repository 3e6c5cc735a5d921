#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Platform::ArCore {

// Registers the scene components of the ARCore-like service: "ArCoreSession",
// "ArCorePlaneGenerator", "ArCorePlaneVisualizer", "ArCorePointCloudVisualizer",
// "ArCoreTrackedCamera".
void RegisterComponents(ComponentRegistry& registry);

} // namespace Platform::ArCore
