/*
 * Fills a component registry through the session's and the plane generator's own Register
 * functions; the latter also covers the visualizers and the tracked camera.
 */
#include "platform/ar/arcore/components.h"

#include "platform/ar/arcore/arcore_session.h"
#include "platform/ar/arcore/plane_generator.h"
#include "platform/scene/component_registry.h"

namespace Platform::ArCore {

void RegisterComponents(ComponentRegistry& registry) {
    ArCoreSession::Register(registry);
    PlaneGenerator::Register(registry);
}

} // namespace Platform::ArCore
