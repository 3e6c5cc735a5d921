#pragma once

// The tracker template's camera manager of the ARKit-like framework: builds the world-tracking
// configuration from its author-set values, runs the session with it when it starts, and moves
// its camera object to the device camera's pose on every frame notification. Main thread only.

#include "platform/ar/arkit/arkit_session.h"
#include "platform/scene/component.h"

#include <string>
#include <vector>

namespace Platform {
class ComponentRegistry;
}

namespace Platform::ArKit {

class CameraManager : public Component {
public:
    // Author-set fields (same names in templates).
    Ref<SceneObject> Camera;
    WorldAlignment StartAlignment = WorldAlignment::Gravity;
    ArKit::PlaneDetection PlaneDetection = ArKit::PlaneDetection::Horizontal;
    bool GetPointCloud = true;
    bool EnableLightEstimation = true;
    bool EnableAutoFocus = true;
    ArKit::EnvironmentTexturing EnvironmentTexturing = ArKit::EnvironmentTexturing::None;
    int MaximumNumberOfTrackedImages = 0;
    std::string DetectionImages;              // the reference images group
    std::vector<std::string> ReferenceImages; // the group's image names

    // A fresh configuration from the fields above; changing it changes nothing here.
    WorldTrackingConfiguration SessionConfiguration() const;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    static void Register(ComponentRegistry& registry);

private:
    Session* m_Session = nullptr; // the one subscribed to
    HandlerId m_FrameHandler = 0;
};

} // namespace Platform::ArKit
