/*
 * Turns the JSON description of an animator into an AnimatorController, with parameters and states
 * referred to by index instead of by name. The order of reading matters: parameters come before
 * layers because conditions look them up, and a layer's states come before its default state and
 * transitions. All readers append to one error list and carry on, so a single pass reports many
 * problems. Indices count the items that were kept, not their places in the JSON.
 */
#include "platform/render/animator_controller.h"

#include <algorithm>

namespace Platform {

namespace {

using json = nlohmann::json;

// Null both for a missing key and for a value that is not an object. A key holding JSON null is
// found, so callers treat it as a wrong type, not as absent. The pointer leads into the
// description and lasts no longer than it.
const json* Member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An empty result covers both an absent and a mistyped value. A mistyped one is reported even when
// the field is optional; an absent one only when `required` is set. A caller that has to tell the
// two apart asks Member again, as ReadTransitions does for "From".
std::optional<std::string> StringMember(const json& object, const char* key, const std::string& where,
                                        std::vector<std::string>& errors, bool required) {
    const json* value = Member(object, key);
    if (!value) {
        if (required) errors.push_back(where + ": \"" + key + "\" is missing");
        return std::nullopt;
    }
    if (!value->is_string()) {
        errors.push_back(where + ": \"" + key + "\" must be a string");
        return std::nullopt;
    }
    return value->get<std::string>();
}

// An absent list is no error, while a value of another type is reported; both give null.
const json* ArrayMember(const json& object, const char* key, const std::string& where, std::vector<std::string>& errors) {
    const json* value = Member(object, key);
    if (!value) return nullptr;
    if (!value->is_array()) {
        errors.push_back(where + ": \"" + key + "\" must be a list");
        return nullptr;
    }
    return value;
}

// The match is exact and case-sensitive: "if" gives no mode.
std::optional<AnimatorConditionMode> ParseMode(const std::string& text) {
    static const std::pair<const char*, AnimatorConditionMode> k_Modes[] = {
        {"If", AnimatorConditionMode::If},           {"IfNot", AnimatorConditionMode::IfNot},
        {"Equals", AnimatorConditionMode::Equals},   {"NotEqual", AnimatorConditionMode::NotEqual},
        {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
    };
    for (const auto& [name, mode] : k_Modes)
        if (text == name) return mode;
    return std::nullopt;
}

// Splits the modes by the parameter type they fit: these two go with Bool, the other four with Int
// and a Threshold.
bool IsBooleanMode(AnimatorConditionMode mode) {
    return mode == AnimatorConditionMode::If || mode == AnimatorConditionMode::IfNot;
}

void ReadParameters(const json& description, AnimatorController& controller, std::vector<std::string>& errors) {
    const json* list = ArrayMember(description, "Parameters", "animator", errors);
    if (!list) return;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const json& item = (*list)[i];
        // Messages count places in the JSON list, which can differ from the final index: if item 0
        // is dropped, item 1 becomes parameter 0 but is still reported as 1.
        const std::string where = "animator parameter " + std::to_string(i);
        if (!item.is_object()) {
            errors.push_back(where + ": must be an object");
            continue;
        }
        // Both fields are read before either is tested, so an item lacking both gets two errors at
        // once.
        auto name = StringMember(item, "Name", where, errors, true);
        auto type = StringMember(item, "Type", where, errors, true);
        if (!name || !type) continue;
        AnimatorParameter parameter;
        parameter.Name = *name;
        const json* def = Member(item, "Default");
        if (*type == "Bool") {
            parameter.Type = AnimatorParameterType::Bool;
            if (def && !def->is_boolean()) {
                errors.push_back(where + " \"" + *name + "\": \"Default\" must be true or false");
                continue;
            }
            // Groups as (def && value) ? 1 : 0, so an absent "Default" means false.
            parameter.Default = def && def->get<bool>() ? 1 : 0;
        } else if (*type == "Int") {
            parameter.Type = AnimatorParameterType::Int;
            // The test is on the JSON number type: 3 is accepted, 3.0 is not.
            if (def && !def->is_number_integer()) {
                errors.push_back(where + " \"" + *name + "\": \"Default\" must be an integer");
                continue;
            }
            parameter.Default = def ? def->get<int>() : 0;
        } else {
            errors.push_back(where + " \"" + *name + "\": unknown type \"" + *type + "\" (Bool or Int)");
            continue;
        }
        // The first parameter of a name stays and later ones are dropped, since conditions find
        // parameters by name.
        if (controller.FindParameter(parameter.Name) >= 0) {
            errors.push_back(where + ": duplicate parameter \"" + parameter.Name + "\"");
            continue;
        }
        controller.Parameters.push_back(std::move(parameter));
    }
}

// Sees the states kept so far. ReadLayers uses it to detect duplicates while the list grows; later
// it resolves references, so a state that was dropped counts as unknown.
int FindState(const AnimatorLayerDefinition& layer, const std::string& name) {
    for (std::size_t i = 0; i < layer.States.size(); ++i)
        if (layer.States[i].Name == name) return static_cast<int>(i);
    return -1;
}

std::optional<AnimatorCondition> ReadCondition(const json& item, const AnimatorController& controller, const std::string& where,
                                               std::vector<std::string>& errors) {
    if (!item.is_object()) {
        errors.push_back(where + ": must be an object");
        return std::nullopt;
    }
    auto name = StringMember(item, "Parameter", where, errors, true);
    auto modeText = StringMember(item, "Mode", where, errors, true);
    if (!name || !modeText) return std::nullopt;
    AnimatorCondition condition;
    // The index stays valid because ReadParameters has finished and the list no longer changes.
    // The state machine uses it without a range check, so a failed lookup must not get through.
    condition.Parameter = controller.FindParameter(*name);
    if (condition.Parameter < 0) {
        errors.push_back(where + ": unknown parameter \"" + *name + "\"");
        return std::nullopt;
    }
    auto mode = ParseMode(*modeText);
    if (!mode) {
        errors.push_back(where + ": unknown mode \"" + *modeText + "\"");
        return std::nullopt;
    }
    const bool boolParameter =
        controller.Parameters[static_cast<std::size_t>(condition.Parameter)].Type == AnimatorParameterType::Bool;
    // Catches a mismatch in either direction: "Greater" on a Bool parameter compares true with
    // false, "If" on an Int parameter compares false with true.
    if (boolParameter != IsBooleanMode(*mode)) {
        errors.push_back(where + ": mode \"" + *modeText + "\" does not fit the " + (boolParameter ? "Boolean" : "integer") +
                         " parameter \"" + *name + "\"");
        return std::nullopt;
    }
    condition.Mode = *mode;
    // For a Bool parameter a "Threshold" in the JSON is ignored and the field stays 0.
    if (!boolParameter) {
        const json* threshold = Member(item, "Threshold");
        if (!threshold || !threshold->is_number_integer()) {
            errors.push_back(where + ": \"Threshold\" must be an integer");
            return std::nullopt;
        }
        condition.Threshold = threshold->get<int>();
    }
    return condition;
}

// Keeps the order of the list, because the state machine takes the first transition that passes.
void ReadTransitions(const json& item, const AnimatorController& controller, AnimatorLayerDefinition& layer,
                     const std::string& layerWhere, std::vector<std::string>& errors) {
    const json* list = ArrayMember(item, "Transitions", layerWhere, errors);
    if (!list) return;
    for (std::size_t t = 0; t < list->size(); ++t) {
        const json& entry = (*list)[t];
        const std::string where = layerWhere + " transition " + std::to_string(t);
        if (!entry.is_object()) {
            errors.push_back(where + ": must be an object");
            continue;
        }
        AnimatorTransition transition;
        // A missing "From" or "*" leaves the transition at k_AnyState. A value of the wrong type
        // also comes back empty, so the else branch below looks for the key again; otherwise a
        // mistyped source would turn into the any-state.
        auto from = StringMember(entry, "From", where, errors, false);
        if (from && *from != "*") {
            transition.From = FindState(layer, *from);
            // FindState's -1 has the same value as k_AnyState, so storing a failed lookup would
            // let the transition start from any state.
            if (transition.From < 0) {
                errors.push_back(where + ": unknown state \"" + *from + "\"");
                continue;
            }
        } else if (!from && Member(entry, "From")) {
            continue; // wrong type, reported
        }
        auto to = StringMember(entry, "To", where, errors, true);
        if (!to) continue;
        transition.To = FindState(layer, *to);
        if (transition.To < 0) {
            errors.push_back(where + ": unknown state \"" + *to + "\"");
            continue;
        }
        // Whole numbers are accepted too: 2 becomes 2.0f. Without the key the optional stays empty
        // and the transition does not wait.
        if (const json* exitTime = Member(entry, "ExitTime")) {
            if (!exitTime->is_number() || exitTime->get<double>() < 0.0) {
                errors.push_back(where + ": \"ExitTime\" must be a number of seconds, zero or more");
                continue;
            }
            transition.ExitTime = exitTime->get<float>();
        }
        // A `continue` inside the loop over the conditions would only skip one condition; the flag
        // carries the failure out to the loop over the transitions.
        bool faulty = false;
        if (const json* conditions = ArrayMember(entry, "Conditions", where, errors)) {
            for (std::size_t c = 0; c < conditions->size(); ++c) {
                auto condition = ReadCondition((*conditions)[c], controller, where + " condition " + std::to_string(c), errors);
                if (!condition) {
                    // Dropping one condition would make the transition fire more often than
                    // authored; the whole transition goes.
                    faulty = true;
                    break;
                }
                transition.Conditions.push_back(*condition);
            }
        } else if (Member(entry, "Conditions")) {
            // "Conditions" is there but is not a list. Going on would leave a transition without
            // conditions, which passes unchecked.
            faulty = true;
        }
        if (faulty) continue;
        layer.Transitions.push_back(std::move(transition));
    }
}

void ReadLayers(const json& description, AnimatorController& controller, std::vector<std::string>& errors) {
    const json* list = ArrayMember(description, "Layers", "animator", errors);
    if (!list) return;
    for (std::size_t l = 0; l < list->size(); ++l) {
        const json& item = (*list)[l];
        std::string where = "animator layer " + std::to_string(l);
        if (!item.is_object()) {
            errors.push_back(where + ": must be an object");
            continue;
        }
        auto name = StringMember(item, "Name", where, errors, true);
        if (!name) continue;
        where += " \"" + *name + "\"";
        // Compares with the layers kept so far, so a layer dropped for having no states does not
        // block its name for a later one.
        if (std::any_of(controller.Layers.begin(), controller.Layers.end(),
                        [&](const AnimatorLayerDefinition& layer) { return layer.Name == *name; })) {
            errors.push_back(where + ": duplicate layer name");
            continue;
        }
        AnimatorLayerDefinition layer;
        layer.Name = *name;
        if (const json* states = ArrayMember(item, "States", where, errors)) {
            for (std::size_t s = 0; s < states->size(); ++s) {
                const std::string stateWhere = where + " state " + std::to_string(s);
                const json& stateItem = (*states)[s];
                if (!stateItem.is_object()) {
                    errors.push_back(stateWhere + ": must be an object");
                    continue;
                }
                auto stateName = StringMember(stateItem, "Name", stateWhere, errors, true);
                if (!stateName) continue;
                // The first state of a name wins; transitions refer to states by name and could
                // not reach a second one.
                if (FindState(layer, *stateName) >= 0) {
                    errors.push_back(stateWhere + ": duplicate state \"" + *stateName + "\"");
                    continue;
                }
                auto tag = StringMember(stateItem, "Tag", stateWhere, errors, false);
                auto clip = StringMember(stateItem, "Clip", stateWhere, errors, false);
                bool loop = false;
                // A faulty "Loop" is reported but the state stays, with loop false; likewise a
                // mistyped "Tag" or "Clip" becomes empty. Dropping the state would take the
                // transitions that name it along.
                if (const json* loopValue = Member(stateItem, "Loop")) {
                    if (loopValue->is_boolean())
                        loop = loopValue->get<bool>();
                    else
                        errors.push_back(stateWhere + ": \"Loop\" must be true or false");
                }
                layer.States.push_back({*stateName, tag.value_or(""), clip.value_or(""), loop});
            }
        }
        // A layer needs at least one state: DefaultState starts at 0 and CurrentState indexes
        // States with it unchecked.
        if (layer.States.empty()) {
            errors.push_back(where + ": has no states");
            continue;
        }
        // On an unknown name DefaultState keeps its initial 0, the first state that was kept,
        // which need not be the first in the JSON.
        if (auto def = StringMember(item, "DefaultState", where, errors, false)) {
            const int index = FindState(layer, *def);
            if (index < 0)
                errors.push_back(where + ": unknown default state \"" + *def + "\"; the first state is used");
            else
                layer.DefaultState = index;
        }
        // Has to run after the states are complete and before `layer` is moved into the
        // controller.
        ReadTransitions(item, controller, layer, where, errors);
        controller.Layers.push_back(std::move(layer));
    }
}

} // namespace

// Gives the first match, or -1. A linear search, used while reading; conditions then hold the
// index.
int AnimatorController::FindParameter(const std::string& name) const {
    for (std::size_t i = 0; i < Parameters.size(); ++i)
        if (Parameters[i].Name == name) return static_cast<int>(i);
    return -1;
}

// JSON null gives an empty controller without an error. Another non-object value gives the same
// empty controller but is reported, so callers get a usable result either way.
AnimatorController AnimatorController::FromJson(const nlohmann::json& description, std::vector<std::string>& errors) {
    AnimatorController controller;
    if (description.is_null()) return controller;
    if (!description.is_object()) {
        errors.push_back("animator: the controller must be an object");
        return controller;
    }
    ReadParameters(description, controller, errors);
    ReadLayers(description, controller, errors);
    return controller;
}

} // namespace Platform
