#pragma once

// Sizes its own UI rectangle to the one-line width of a label's text plus WidthAdjust, keeping
// its height; before the first frame and each time it is enabled (not on later text changes).
// Main thread only.

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace Platform {
class ComponentRegistry;
class Text;
} // namespace Platform

class UITextScaler : public Platform::Component {
public:
    Platform::Ref<Platform::Text> Element;
    float WidthAdjust = 0.0f;

    void OnEnable() override;
    void Start() override;
    void ResizeByText();

    // Type "UITextScaler": fields "Element", "WidthAdjust"; operation "ResizeByText".
    static void Register(Platform::ComponentRegistry& registry);
};
