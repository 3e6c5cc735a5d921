/*
 * Registers the framework's components through their classes; PlaneGenerator and PointCloud also
 * register the visual and particle components they use.
 */
#include "platform/ar/arkit/components.h"

#include "platform/ar/arkit/camera_manager.h"
#include "platform/ar/arkit/plane_generator.h"
#include "platform/ar/arkit/point_cloud.h"

namespace Platform::ArKit {

void RegisterComponents(ComponentRegistry& registry) {
    CameraManager::Register(registry);
    PlaneGenerator::Register(registry);
    PointCloud::Register(registry);
}

} // namespace Platform::ArKit
