/*
 * The AR session follows the component's life: enabling starts it with the held configuration,
 * each update brings the service up to date and disabling stops it. The configuration comes from
 * SetSessionConfig or from JSON through the field set up in Register. The JSON reader only stores
 * it, so the service receives it at the next OnEnable, whereas SetSessionConfig also tells a
 * running session.
 */
#include "platform/ar/arcore/arcore_session.h"

#include "platform/ar/arcore/arcore_service.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"

namespace Platform::ArCore {

void ArCoreSession::SetSessionConfig(std::shared_ptr<ArCore::SessionConfig> config) {
    m_Config = std::move(config);
    // While the component is inactive the configuration is only kept, and OnEnable passes it on.
    if (IsActiveAndEnabled()) {
        if (Service* service = Service::Current()) {
            service->SetConfiguration(m_Config);
        }
    }
}

void ArCoreSession::OnEnable() {
    if (Service* service = Service::Current()) {
        // m_Config may be null here, which the service takes as the defaults.
        service->StartSession(m_Config);
    } else {
        Log::Error("ArCoreSession: no AR service is installed; the session does not run");
    }
}

void ArCoreSession::OnDisable() {
    if (Service* service = Service::Current()) {
        service->StopSession();
    }
}

void ArCoreSession::Update() {
    if (Service* service = Service::Current()) {
        service->Update();
    }
}

namespace {

// Returns an error text, empty on success. On failure `out` keeps its value, and a value that is
// not a string gets the same message as an unknown name, e.g. "expected one of Disabled,
// AmbientIntensity".
template <typename E>
std::string ReadEnum(const nlohmann::json& v, std::initializer_list<std::pair<const char*, E>> names, E& out) {
    if (v.is_string()) {
        for (const auto& [name, value] : names) {
            if (v.get_ref<const std::string&>() == name) {
                out = value;
                return {};
            }
        }
    }
    std::string list;
    for (const auto& [name, value] : names) {
        list += list.empty() ? "" : ", ";
        list += name;
    }
    return "expected one of " + list;
}

std::string ReadConfig(const nlohmann::json& v, std::shared_ptr<SessionConfig>& out) {
    // null removes the configuration, while an empty object gives one with default settings.
    if (v.is_null()) {
        out.reset();
        return {};
    }
    if (!v.is_object()) {
        return "expected an object";
    }
    // Built aside and handed over only at the end, so an error halfway leaves the previous
    // configuration in `out` whole.
    auto config = std::make_shared<SessionConfig>();
    for (const auto& item : v.items()) {
        const std::string& key = item.key();
        const nlohmann::json& value = item.value();
        std::string error;
        if (key == "LightEstimationMode") {
            error = ReadEnum(
                value, {{"Disabled", LightEstimationMode::Disabled}, {"AmbientIntensity", LightEstimationMode::AmbientIntensity}},
                config->LightEstimation);
        } else if (key == "PlaneFindingMode") {
            error = ReadEnum(value,
                             {{"Disabled", PlaneFindingMode::Disabled},
                              {"HorizontalAndVertical", PlaneFindingMode::HorizontalAndVertical},
                              {"Horizontal", PlaneFindingMode::Horizontal},
                              {"Vertical", PlaneFindingMode::Vertical}},
                             config->PlaneFinding);
        } else if (key == "MatchCameraFramerate") {
            if (!value.is_boolean()) {
                error = "expected a boolean";
            } else {
                config->MatchCameraFramerate = value.get<bool>();
            }
        } else if (key == "AugmentedImageDatabase") {
            if (!value.is_array()) {
                error = "expected an array of image names";
            } else {
                // An empty array still creates a database, one without entries; leaving the key
                // out keeps the default of SessionConfig.
                config->ImageDatabase = std::make_shared<AugmentedImageDatabase>();
                for (const auto& entry : value) {
                    AugmentedImageDatabaseEntry e;
                    if (entry.is_string()) {
                        e.Name = entry.get<std::string>();
                    } else if (entry.is_object() && entry.contains("Name") && entry["Name"].is_string()) {
                        e.Name = entry["Name"].get<std::string>();
                        // The width is optional: when it is missing or not a number the entry
                        // keeps its default and no error is raised.
                        if (entry.contains("Width") && entry["Width"].is_number()) {
                            e.Width = entry["Width"].get<float>();
                        }
                    } else {
                        error = "each image is a name or {\"Name\": ..., \"Width\": ...}";
                        // This leaves only the image loop; the check after the chain of settings
                        // then returns the error.
                        break;
                    }
                    config->ImageDatabase->Entries.push_back(std::move(e));
                }
            }
        } else {
            // Unknown keys are refused, so a misspelled setting is reported and not silently
            // dropped.
            error = "unknown setting";
        }
        if (!error.empty()) {
            // The first error ends the reading and names its setting, e.g. "MatchCameraFramerate:
            // expected a boolean".
            return key + ": " + error;
        }
    }
    out = std::move(config);
    return {};
}

} // namespace

void ArCoreSession::Register(ComponentRegistry& registry) {
    FieldInfo config;
    config.Name = "SessionConfig";
    // The casts in both callbacks rely on this field being registered for ArCoreSession alone.
    config.Read = [](Component& c, const nlohmann::json& v, LoadContext&) {
        return ReadConfig(v, static_cast<ArCoreSession&>(c).m_Config);
    };
    // Clones share the configuration object, as two users of one configuration asset would.
    config.Copy = [](const Component& from, Component& to, const CloneContext&) {
        // Only the pointer is copied: a change inside the shared object shows in both components,
        // while SetSessionConfig on one replaces just its own pointer.
        static_cast<ArCoreSession&>(to).m_Config = static_cast<const ArCoreSession&>(from).m_Config;
    };
    registry.Register<ArCoreSession>("ArCoreSession").CustomField(std::move(config));
}

} // namespace Platform::ArCore
