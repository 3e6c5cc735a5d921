#pragma once

// Shows or hides an object on each click of the button on its own object. Main thread only.

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto::AR {

class ToggleButton : public Platform::Component {
public:
    Platform::Ref<Platform::SceneObject> ObjToToggle;

    void Start() override;
    // Goes by the hierarchy state: under an inactive parent every call activates the object.
    void ToggleObject();

    // Type "ToggleButton": field "ObjToToggle"; operation "ToggleObject".
    static void Register(Platform::ComponentRegistry& registry);
};

} // namespace Orvanto::AR
