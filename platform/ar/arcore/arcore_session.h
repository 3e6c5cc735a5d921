#pragma once

// The scene's AR session component of the ARCore-like service. While enabled in an active
// hierarchy a session runs with its configuration; disabling or destroying it ends the session.
// A new component added to the same object with a configuration starts a fresh session.
// Main thread only.

#include "platform/ar/arcore/arcore_types.h"
#include "platform/scene/component.h"

#include <memory>

namespace Platform {
class ComponentRegistry;
}

namespace Platform::ArCore {

class ArCoreSession : public Component {
public:
    ArCoreSession() = default;
    explicit ArCoreSession(std::shared_ptr<ArCore::SessionConfig> config) : m_Config(std::move(config)) {}

    // The configuration object (shared with whoever changes it). Null until set: the session
    // then runs with the defaults.
    const std::shared_ptr<ArCore::SessionConfig>& SessionConfig() const { return m_Config; }
    // Gives the component a configuration (possibly the same object, changed); a running
    // session uses it from now on.
    void SetSessionConfig(std::shared_ptr<ArCore::SessionConfig> config);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Author-set field "SessionConfig": {"LightEstimationMode": "AmbientIntensity" | "Disabled",
    // "PlaneFindingMode": "HorizontalAndVertical" | "Horizontal" | "Vertical" | "Disabled",
    // "MatchCameraFramerate": bool, "AugmentedImageDatabase": ["name", {"Name": .., "Width": ..}]}
    static void Register(ComponentRegistry& registry);

private:
    std::shared_ptr<ArCore::SessionConfig> m_Config;
};

} // namespace Platform::ArCore
