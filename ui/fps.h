#pragma once

// The frame-time display: "16.7 ms (60 fps)" on the label of its own object, every frame or, with
// AveragedPerSec, averaged over about one second. Real (unscaled) frame time, 32-bit arithmetic.
// Frames whose time is negative or not finite are left out, and so is a frame of no time when
// every frame is shown. Main thread only.

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

#include <string>

namespace Platform {
class ComponentRegistry;
class Text;
} // namespace Platform

class FPS : public Platform::Component {
public:
    bool AveragedPerSec = false;

    void Start() override;
    void Update() override;

    // "{0:0.0} ms ({1:0.} fps)": one decimal, then the rate to the nearest whole number.
    static std::string Format(float ms, float fps);

    // Type "FPS": field "AveragedPerSec".
    static void Register(Platform::ComponentRegistry& registry);

private:
    void Show(float ms, float fps);

    Platform::Ref<Platform::Text> _text;
    float _deltaTime = 0.0f;
    int _frames = 0;
};
