#pragma once

#include "interaction/layers/layer_button.h"

namespace Orvanto::XR::EventSystem::Layers {

// Drives every layer of its id to one state: each click throws "ShowLayerForced" with the state
// m_ForceOn names, then flips it. The first click forces the opposite of TurnedOnAtStart. The
// alternation follows only its own clicks, so after another button switched the layers the next
// click may force the state they already have. Main thread only.
class LayerGroupButton : public LayerButton {
public:
    // Replaces the plain button's start (its toggling listener is not added).
    void Start() override;

    bool ForceOn() const { return m_ForceOn; }

    // Type "LayerGroupButton": fields "LayerId", "TurnedOnAtStart"; operation "SetEnabled" (bool).
    static void Register(Platform::ComponentRegistry& registry);

    // Author-set.
    bool TurnedOnAtStart = false;

private:
    static void OnGroupClick(LayerButton& self);

    bool m_ForceOn = true;
};

} // namespace Orvanto::XR::EventSystem::Layers
