#pragma once

#include "platform/render/animator.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

#include <string>
#include <string_view>

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto::XR::EventSystem {

class XrEventArgsBehavior;

// Drives the animator on its own object from CallbackLists. Every Boolean operation acts only
// while the current state of the named animator layer carries the tag "Waiting"; otherwise (or
// when there is no such layer) nothing happens. The one-text forms use that text both as the
// layer and as the parameter name; the object forms read the layer from the argument named
// "Layer" and the parameter from "Name". An object without an animator is a content error,
// logged once at creation; the operations then do nothing. Main thread only.
class XrAnimatorHelper : public Platform::Component {
public:
    void Awake() override;

    void SetAnimatorBoolToTrue(const std::string& name);
    void SetAnimatorBoolToTrue(XrEventArgsBehavior* args);
    void SetAnimatorBoolToFalse(const std::string& name);
    void SetAnimatorBoolToFalse(XrEventArgsBehavior* args);
    void ToggleAnimatorBool(const std::string& name);
    // Unguarded: sets the integer parameter m_PropertyName.
    void SetPropertyInt(int value);

    // Type "XrAnimatorHelper": field "m_PropertyName"; operations "SetAnimatorBoolToTrue" and
    // "SetAnimatorBoolToFalse" (string, or object: an XrEventArgsBehavior), "ToggleAnimatorBool"
    // (string), "SetPropertyInt" (int).
    static void Register(Platform::ComponentRegistry& registry);

    // Author-set.
    std::string m_PropertyName;

private:
    // The animator when the current state of `layer` is tagged "Waiting", else null.
    Platform::Animator* Waiting(std::string_view layer) const;
    void SetGuarded(XrEventArgsBehavior* args, bool value);

    Platform::Ref<Platform::Animator> m_Animator;
};

} // namespace Orvanto::XR::EventSystem
