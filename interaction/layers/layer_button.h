#pragma once

#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/ui/button.h"

#include <cstdint>
#include <functional>

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto::XR::EventSystem::Layers {

// Sits beside a UI button; each click throws "ShowLayer" for LayerId with no sender, so every
// layer of that id toggles on its own. A button component on an object without a UI button is a
// content error: it is logged (naming the object) and the component does nothing.
// Main thread only.
class LayerButton : public Platform::Component {
public:
    // Adds the click listener to the UI button of this object.
    void Start() override;
    void OnDestroy() override;

    // Type "LayerButton": field "LayerId"; operation "SetEnabled" (bool).
    static void Register(Platform::ComponentRegistry& registry);

    // Author-set.
    std::int32_t LayerId = 0;

protected:
    // Adds `onClick` to the UI button of this object (logging the content error when there is
    // none); the listener is removed again when this component goes.
    void ListenToButton(void (*onClick)(LayerButton&));

private:
    static void OnClick(LayerButton& self);

    Platform::Ref<Platform::Button> m_Button;
    Platform::Button::ListenerId m_Listener = 0;
};

} // namespace Orvanto::XR::EventSystem::Layers
