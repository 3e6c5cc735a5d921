/*
 * Finds text arguments by name in an author-set list, and reads each entry of that list from JSON
 * with strict checks on its keys.
 */
#include "interaction/helpers/xr_event_args_behavior.h"

#include "platform/scene/component_registry.h"

namespace Orvanto::XR::EventSystem {

// Scans in list order, so of two entries both named Layer the earlier one wins. Case counts in the
// match.
std::optional<std::string> XrEventArgsBehavior::GetValue(std::string_view key) const {
    for (const auto& arg : Args) {
        if (arg.Name == key) return arg.Value;
    }
    return std::nullopt;
}

void XrEventArgsBehavior::Register(Platform::ComponentRegistry& registry) {
    registry.Register<XrEventArgsBehavior>("XrEventArgsBehavior").Field("Args", &XrEventArgsBehavior::Args);
}

} // namespace Orvanto::XR::EventSystem

namespace Platform {

std::string FieldCodec<Orvanto::XR::EventSystem::XrEventArgBehaviour>::Read(const nlohmann::json& value,
                                                                            Orvanto::XR::EventSystem::XrEventArgBehaviour& out,
                                                                            LoadContext& context) {
    if (!value.is_object()) return fmt::format("expected an object {{\"Name\", \"Value\"}}, got {}", JsonKindName(value));
    for (const auto& [key, item] : value.items()) {
        // Neither key is required: an object with only Name is accepted and leaves out.Value as it
        // was. Another key, even name in lower case, is refused.
        std::string* target = key == "Name" ? &out.Name : key == "Value" ? &out.Value : nullptr;
        if (!target) return fmt::format("unknown key \"{}\" (expected \"Name\" and \"Value\")", key);
        std::string error = FieldCodec<std::string>::Read(item, *target, context);
        if (!error.empty()) return key + ": " + error;
    }
    // An empty string means success, which is also how the nested read above is judged.
    return {};
}

} // namespace Platform
