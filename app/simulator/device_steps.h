#pragma once

// Scenario steps for the main app's side of the device (the step forms are in scenario.h):
//
//   {"do": "mainApp", "installed": bool}      the main app is installed on the device, or removed:
//       its Android package has a launch intent and its iOS URL scheme opens, or neither
//   {"do": "returnToMainApp"}                 what the menu's return control does:
//       GameManager.BackToOVTApp(), waited for
//   {"do": "expectJournal", "entry": text, "recorded": bool (default true)}
//       the device journal has an entry containing the text ("app opened: com.orvanto.presenter")
//   {"do": "expectRecord", "file": "meeting.info", "values": {...}}
//       the decoded record in the working folder has these values: any of "StartTime", "EndTime"
//       (dates as the records tool prints them, "2026-01-05T10:00:00.0333333+01:00") and
//       "LocationInfo" (null, or any of "Latitude", "Longitude", "HorizontalAccuracy",
//       "VerticalAccuracy")

#include "app/simulator/scenario.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace Platform::Json {
class Reader;
}

namespace Orvanto::AR {
class GameManager;
}

namespace OrvantoApp {

// The step when `kind` names one of these, nothing otherwise. Checks the keys and values; a
// malformed step fails through `reader`.
std::optional<StepAction> ParseDeviceStep(const Platform::Json::Reader& reader, const nlohmann::json& step,
                                          const std::string& kind, const std::string& pointer);

struct DeviceStepContext {
    std::string WorkingFolder;
    Orvanto::AR::GameManager* Controller = nullptr;
    // Runs the viewer's pending main-thread work.
    std::function<void()> Settle;
};

// Each does the action or checks the expectation; why it failed, or nothing.
std::optional<std::string> RunDeviceStep(const Steps::MainApp& step, const DeviceStepContext& context);
std::optional<std::string> RunDeviceStep(const Steps::ReturnToMainApp& step, const DeviceStepContext& context);
std::optional<std::string> RunDeviceStep(const Steps::ExpectJournal& step, const DeviceStepContext& context);
std::optional<std::string> RunDeviceStep(const Steps::ExpectRecord& step, const DeviceStepContext& context);

// Installs or removes the main app that `controller` returns to (its test build with Testing).
void SetMainAppInstalled(const Orvanto::AR::GameManager* controller, bool installed);

} // namespace OrvantoApp
