#pragma once

// Puts its object at the device camera's pose from the ARCore-like service every frame (and when
// it comes alive), so that the AR camera of the tracker template moves as the phone does.
// Main thread only.

#include "platform/scene/component.h"

namespace Platform::ArCore {

class TrackedCamera : public Component {
public:
    void OnEnable() override { Follow(); }
    void Update() override { Follow(); }
    void Follow();
};

} // namespace Platform::ArCore
