#pragma once

#include "platform/scene/component.h"
#include "platform/scene/field_codec.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto::XR::EventSystem {

// One named text argument.
struct XrEventArgBehaviour {
    std::string Name;
    std::string Value;
};

// Carries named text arguments, so that a CallbackList entry, which passes at most one argument,
// can hand several to an operation by naming this component. Main thread only.
class XrEventArgsBehavior : public Platform::Component {
public:
    // The Value of the first entry named exactly `key`; nothing when there is none.
    std::optional<std::string> GetValue(std::string_view key) const;

    // Type "XrEventArgsBehavior": field "Args", a list of {"Name": "...", "Value": "..."}.
    static void Register(Platform::ComponentRegistry& registry);

    // Author-set.
    std::vector<XrEventArgBehaviour> Args;
};

} // namespace Orvanto::XR::EventSystem

namespace Platform {

template <>
struct FieldCodec<Orvanto::XR::EventSystem::XrEventArgBehaviour> {
    static std::string Read(const nlohmann::json& value, Orvanto::XR::EventSystem::XrEventArgBehaviour& out,
                            LoadContext& context);
};

} // namespace Platform
