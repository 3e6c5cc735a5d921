#pragma once

// The running state of one animator: parameter values and the current state of every layer.
// Evaluate runs one frame: each layer takes at most one transition, the any-state transitions
// (in their order) before those of the current state (in theirs). An any-state transition into
// the state the layer is already in is skipped, so a condition that stays true does not restart
// the state every frame. No engine, no scene: the Animator component drives it.

#include "platform/render/animator_controller.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class AnimatorStateInfo {
public:
    AnimatorStateInfo() = default;
    AnimatorStateInfo(std::string layer, std::string name, std::string tag, float time)
        : m_Layer(std::move(layer)), m_Name(std::move(name)), m_Tag(std::move(tag)), m_Time(time), m_Valid(true) {}

    // The state's own name or "Layer.State".
    bool IsName(std::string_view name) const { return m_Valid && (name == m_Name || name == m_Layer + "." + m_Name); }
    bool IsTag(std::string_view tag) const { return m_Valid && tag == m_Tag; }

    bool Valid() const { return m_Valid; }
    const std::string& LayerName() const { return m_Layer; }
    const std::string& Name() const { return m_Name; }
    const std::string& Tag() const { return m_Tag; }
    // Seconds since the layer entered this state.
    float Time() const { return m_Time; }

private:
    std::string m_Layer;
    std::string m_Name;
    std::string m_Tag;
    float m_Time = 0.0f;
    bool m_Valid = false;
};

class AnimatorStateMachine {
public:
    AnimatorStateMachine();
    explicit AnimatorStateMachine(std::shared_ptr<const AnimatorController> controller);

    // Parameters back to their defaults, every layer to its default state.
    void Reset();
    void Evaluate(float deltaTime);

    const AnimatorController& Controller() const { return *m_Controller; }
    int LayerCount() const { return static_cast<int>(m_Layers.size()); }
    // -1 when there is no layer of that name.
    int GetLayerIndex(std::string_view name) const;
    // Invalid info (IsTag and IsName false) for an index out of range.
    AnimatorStateInfo CurrentState(int layer) const;
    // The index of the layer's current state in its definition; -1 for a layer out of range.
    int CurrentStateIndex(int layer) const;

    // False when the parameter does not exist or has the other type; nothing changes then.
    bool SetBool(std::string_view name, bool value);
    bool SetInteger(std::string_view name, int value);
    std::optional<bool> GetBool(std::string_view name) const;
    std::optional<int> GetInteger(std::string_view name) const;

private:
    struct LayerState {
        int State = 0;
        float Time = 0.0f;
    };

    int ParameterIndex(std::string_view name, AnimatorParameterType type) const;
    bool Passes(const AnimatorTransition& transition, const LayerState& layer) const;

    std::shared_ptr<const AnimatorController> m_Controller;
    std::vector<int> m_Values;
    std::vector<LayerState> m_Layers;
};

} // namespace Platform
