#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Platform::ArKit {

// Registers the scene components of the ARKit-like framework: "ArKitCameraManager",
// "ArKitPlaneGenerator", "ArKitPlaneVisual", "ArKitPointCloud", "ArKitParticleSystem".
void RegisterComponents(ComponentRegistry& registry);

} // namespace Platform::ArKit
