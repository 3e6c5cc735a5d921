/*
 * Runs one animator over a shared, read-only controller. Reset builds one value per parameter and
 * one state with its time per layer; Evaluate then advances the times and takes transitions, which
 * Passes checks against the values. The setters only store values, so their effect on states shows
 * at the next Evaluate. Both lists run parallel to the controller's, and indexing relies on that.
 */
#include "platform/render/animator_state_machine.h"

namespace Platform {

AnimatorStateMachine::AnimatorStateMachine() : AnimatorStateMachine(std::make_shared<AnimatorController>()) {}

// A null controller is replaced by an empty one, so the other methods dereference m_Controller
// without a check.
AnimatorStateMachine::AnimatorStateMachine(std::shared_ptr<const AnimatorController> controller)
    : m_Controller(controller ? std::move(controller) : std::make_shared<AnimatorController>()) {
    Reset();
}

// Rebuilds both lists from the controller in its order, so index i means the same parameter or
// layer in both places.
void AnimatorStateMachine::Reset() {
    m_Values.clear();
    for (const auto& parameter : m_Controller->Parameters) m_Values.push_back(parameter.Default);
    m_Layers.clear();
    for (const auto& layer : m_Controller->Layers) m_Layers.push_back({layer.DefaultState, 0.0f});
}

// All conditions must hold, and the exit time as well if there is one; a transition with neither
// passes at once. For an any-state transition the time is that of whichever state the layer is in.
bool AnimatorStateMachine::Passes(const AnimatorTransition& transition, const LayerState& layer) const {
    if (transition.ExitTime && layer.Time < *transition.ExitTime) return false;
    for (const auto& condition : transition.Conditions) {
        const int value = m_Values[static_cast<std::size_t>(condition.Parameter)];
        bool holds = false;
        switch (condition.Mode) {
        case AnimatorConditionMode::If: holds = value != 0; break;
        case AnimatorConditionMode::IfNot: holds = value == 0; break;
        case AnimatorConditionMode::Equals: holds = value == condition.Threshold; break;
        case AnimatorConditionMode::NotEqual: holds = value != condition.Threshold; break;
        case AnimatorConditionMode::Greater: holds = value > condition.Threshold; break;
        case AnimatorConditionMode::Less: holds = value < condition.Threshold; break;
        }
        if (!holds) return false;
    }
    return true;
}

void AnimatorStateMachine::Evaluate(float deltaTime) {
    for (std::size_t l = 0; l < m_Layers.size(); ++l) {
        LayerState& layer = m_Layers[l];
        // The frame's time is added before the tests: at 0.9 s with a step of 0.2, an ExitTime of
        // 1.0 passes in this frame. A negative or NaN step counts as zero.
        layer.Time += deltaTime > 0.0f ? deltaTime : 0.0f;
        const AnimatorLayerDefinition& definition = m_Controller->Layers[l];
        const AnimatorTransition* taken = nullptr;
        for (const auto& transition : definition.Transitions)
            if (transition.From == AnimatorTransition::k_AnyState && transition.To != layer.State && Passes(transition, layer)) {
                taken = &transition;
                break;
            }
        // Unlike the any-state loop, this one lets a transition lead back into its own state,
        // which restarts its time.
        if (!taken)
            for (const auto& transition : definition.Transitions)
                if (transition.From == layer.State && Passes(transition, layer)) {
                    taken = &transition;
                    break;
                }
        // Applied after the search, so a chain of two transitions needs two frames. Time past the
        // exit is not carried over: leaving at 1.1 s for an ExitTime of 1.0 starts the new state
        // at 0.
        if (taken) {
            layer.State = taken->To;
            layer.Time = 0.0f;
        }
    }
}

int AnimatorStateMachine::GetLayerIndex(std::string_view name) const {
    for (std::size_t i = 0; i < m_Controller->Layers.size(); ++i)
        if (m_Controller->Layers[i].Name == name) return static_cast<int>(i);
    return -1;
}

// The names are copied into the result, so it stays a snapshot that later calls to Evaluate or
// Reset do not change.
AnimatorStateInfo AnimatorStateMachine::CurrentState(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return {};
    const auto& definition = m_Controller->Layers[static_cast<std::size_t>(layer)];
    const LayerState& state = m_Layers[static_cast<std::size_t>(layer)];
    const auto& stateDefinition = definition.States[static_cast<std::size_t>(state.State)];
    return AnimatorStateInfo(definition.Name, stateDefinition.Name, stateDefinition.Tag, state.Time);
}

int AnimatorStateMachine::CurrentStateIndex(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return -1;
    return m_Layers[static_cast<std::size_t>(layer)].State;
}

// A parameter of the right name but the other type gives -1, just like an unknown name.
int AnimatorStateMachine::ParameterIndex(std::string_view name, AnimatorParameterType type) const {
    for (std::size_t i = 0; i < m_Controller->Parameters.size(); ++i) {
        const auto& parameter = m_Controller->Parameters[i];
        if (parameter.Name == name) return parameter.Type == type ? static_cast<int>(i) : -1;
    }
    return -1;
}

bool AnimatorStateMachine::SetBool(std::string_view name, bool value) {
    const int index = ParameterIndex(name, AnimatorParameterType::Bool);
    if (index < 0) return false;
    m_Values[static_cast<std::size_t>(index)] = value ? 1 : 0;
    return true;
}

bool AnimatorStateMachine::SetInteger(std::string_view name, int value) {
    const int index = ParameterIndex(name, AnimatorParameterType::Int);
    if (index < 0) return false;
    m_Values[static_cast<std::size_t>(index)] = value;
    return true;
}

// An empty optional keeps a missing or mistyped parameter apart from one that is false.
std::optional<bool> AnimatorStateMachine::GetBool(std::string_view name) const {
    const int index = ParameterIndex(name, AnimatorParameterType::Bool);
    if (index < 0) return std::nullopt;
    return m_Values[static_cast<std::size_t>(index)] != 0;
}

std::optional<int> AnimatorStateMachine::GetInteger(std::string_view name) const {
    const int index = ParameterIndex(name, AnimatorParameterType::Int);
    if (index < 0) return std::nullopt;
    return m_Values[static_cast<std::size_t>(index)];
}

} // namespace Platform
