#pragma once

// Switches a label's enabled flag on each click of the button on its own object; a disabled
// label is not drawn but keeps its text. Main thread only.

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace Platform {
class ComponentRegistry;
class Text;
} // namespace Platform

namespace Orvanto::AR {

class ToggleText : public Platform::Component {
public:
    Platform::Ref<Platform::Text> TxtToToggle;

    void Start() override;
    void ToggleObject();

    // Type "ToggleText": field "TxtToToggle"; operation "ToggleObject".
    static void Register(Platform::ComponentRegistry& registry);
};

} // namespace Orvanto::AR
