#pragma once

// Drives an AnimatorStateMachine on a scene object. The controller is described in JSON on the
// component (field "Controller", schema in animator_controller.h). Parameters change at once;
// transitions are evaluated once per frame after the Updates (RenderModule installs that step),
// so a state read in the frame a parameter was set is still the old one.
//
// As with the engines, an animator that is disabled or whose object is deactivated starts again
// from its default state and parameter defaults when it comes back, unless KeepStateOnDisable
// is set. A missing parameter or layer is logged as an error and changes nothing. Main thread
// only.

#include "platform/render/animator_state_machine.h"
#include "platform/scene/component.h"
#include "platform/scene/live_list.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class ComponentRegistry;
class Scene;

class Animator : public Component {
public:
    // Replaces the controller and starts from its defaults.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController& Controller() const { return m_Machine.Controller(); }

    bool GetBool(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    int GetInteger(std::string_view name) const;
    void SetInteger(std::string_view name, int value);

    int LayerCount() const { return m_Machine.LayerCount(); }
    // -1 when there is no layer of that name.
    int GetLayerIndex(std::string_view name) const { return m_Machine.GetLayerIndex(name); }
    // "" for an index out of range.
    std::string GetLayerName(int layer) const;
    // The current state of a layer; an index out of range is logged and gives an empty state
    // (IsTag and IsName false).
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;

    bool KeepStateOnDisable() const { return m_KeepStateOnDisable; }
    void SetKeepStateOnDisable(bool keep) { m_KeepStateOnDisable = keep; }

    // One frame of the state machine; RenderModule calls it for every live animator. A layer that
    // has entered a state (its default state too, at the first frame) plays the state's clip on
    // the AnimationPlayer of the clone it stands in, in the layer's slot; a state without a clip
    // stops what the layer played, leaving the pose where it is. (Two animators above one player
    // share its slots: layer 0 of each plays in slot 0.)
    void Evaluate(float deltaTime);

    // Animators enabled in an active hierarchy, in the order they came alive; only those of
    // `scene` when given.
    static std::vector<Animator*> LiveAnimators(const Scene* scene = nullptr);
    // The same into `out` (cleared first), so that a caller running every frame keeps one buffer.
    static void LiveAnimators(const Scene* scene, std::vector<Animator*>& out);

    void OnEnable() override;
    void OnDisable() override;

    // Type "Animator": fields "Controller" (object) and "KeepStateOnDisable" (bool); operation
    // "SetEnabled" (bool).
    static void Register(ComponentRegistry& registry);

private:
    std::string Where() const;
    void PlayEnteredStates();

    AnimatorStateMachine m_Machine;
    bool m_KeepStateOnDisable = false;
    bool m_ResetOnEnable = false;
    std::vector<int> m_Entered; // per layer: the state whose clip was started, -1 before the first
    LiveList<Animator>::Place m_LivePlace;
};

} // namespace Platform
