#pragma once

// What the simulator reads from the viewer's screens: the texts a user sees, labels checked by a
// scenario, buttons found by their label, and the wait for the language table at start.
// Main thread only.

#include <chrono>
#include <string>
#include <vector>

namespace Platform {
class Scene;
class SceneObject;
} // namespace Platform

namespace OrvantoApp::UiSteps {

// The non-empty texts of every label drawn now (enabled, in an active hierarchy, under an enabled
// canvas), in scene order.
std::vector<std::string> VisibleTexts(Platform::Scene& scene);

// "" when the label on `object` shows exactly `want`, else what differs.
std::string CheckText(Platform::SceneObject* object, const std::string& path, const std::string& want);

// The first active, enabled button whose own label or a label under it shows `label` now;
// null when none does.
Platform::SceneObject* FindButtonByLabel(Platform::Scene& scene, const std::string& label);
// The labels of the buttons that could be clicked now, for a failure message.
std::string ClickableLabels(Platform::Scene& scene);

// Runs the main-thread queue until the localization controller's loading run has ended (or
// `limit` passed), so that the first screens show the device language's texts on every run.
void AwaitLocalization(Platform::Scene& scene, std::chrono::milliseconds limit);

} // namespace OrvantoApp::UiSteps
