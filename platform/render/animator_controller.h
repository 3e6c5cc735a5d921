#pragma once

// The data of an animator: parameters, and layers of states joined by transitions on parameter
// conditions. It is described in JSON on the Animator component:
//
//   {"Parameters": [{"Name": "Open", "Type": "Bool", "Default": false},
//                   {"Name": "Step", "Type": "Int", "Default": 0}],
//    "Layers": [{"Name": "Door", "DefaultState": "Closed",
//                "States": [{"Name": "Closed", "Tag": "Waiting"}, {"Name": "Opening"}, {"Name": "Open"}],
//                "Transitions": [
//                  {"From": "Closed", "To": "Opening", "Conditions": [{"Parameter": "Open", "Mode": "If"}]},
//                  {"From": "Opening", "To": "Open", "ExitTime": 1.0},
//                  {"From": "*", "To": "Closed", "Conditions": [{"Parameter": "Step", "Mode": "Equals", "Threshold": 0}]}]}]}
//
// Condition modes: "If" / "IfNot" for Boolean parameters; "Equals", "NotEqual", "Greater", "Less"
// against an integer Threshold for integer parameters. "From": "*" (or no From) is the any-state.
// ExitTime is in seconds spent in the source state; a transition with ExitTime and conditions
// needs both. DefaultState defaults to the first state.
//
// A state may play an animation clip of the package it stands in while the layer is in it:
// "Clip" names the clip (without it, a clip of the state's own name plays, if there is one) and
// "Loop" (default false) loops it, as in {"Name": "Opening", "Clip": "DoorOpen"} or
// {"Name": "Idle", "Loop": true}.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace Platform {

enum class AnimatorParameterType { Bool, Int };

struct AnimatorParameter {
    std::string Name;
    AnimatorParameterType Type = AnimatorParameterType::Bool;
    int Default = 0; // 0 or 1 for Boolean parameters
};

enum class AnimatorConditionMode { If, IfNot, Equals, NotEqual, Greater, Less };

struct AnimatorCondition {
    int Parameter = 0; // index into AnimatorController::Parameters
    AnimatorConditionMode Mode = AnimatorConditionMode::If;
    int Threshold = 0;
};

struct AnimatorTransition {
    static constexpr int k_AnyState = -1;
    int From = k_AnyState; // state index in the layer, or k_AnyState
    int To = 0;
    std::vector<AnimatorCondition> Conditions;
    std::optional<float> ExitTime;
};

struct AnimatorStateDefinition {
    std::string Name;
    std::string Tag;
    std::string Clip; // empty: a clip of the state's name, if any
    bool Loop = false;
};

struct AnimatorLayerDefinition {
    std::string Name;
    std::vector<AnimatorStateDefinition> States;
    int DefaultState = 0;
    std::vector<AnimatorTransition> Transitions;
};

struct AnimatorController {
    std::vector<AnimatorParameter> Parameters;
    std::vector<AnimatorLayerDefinition> Layers;

    int FindParameter(const std::string& name) const;

    // Reads a controller description. Every problem (unknown parameter or state, a mode that does
    // not fit the parameter's type, duplicate names, wrong value types) is appended to `errors`
    // and only the faulty item is dropped; the rest of the controller is kept.
    static AnimatorController FromJson(const nlohmann::json& description, std::vector<std::string>& errors);
};

} // namespace Platform
