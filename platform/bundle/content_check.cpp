/*
 * Delegates to Scene::Check on a local scene bound to `registry`; only the returned list outlives
 * the call.
 */
#include "platform/bundle/content_check.h"

#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

namespace Platform {

std::vector<LoadError> CheckTemplate(const Template& source, const ComponentRegistry& registry) {
    Scene scratch("package check", &registry);
    return scratch.Check(source);
}

} // namespace Platform
