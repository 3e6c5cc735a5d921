/*
 * Reads what a user could see or click in a scene and turns it into strings for step results. Two
 * tests are shared: IsDrawn decides whether a text counts as visible, and Clickable whether a
 * button would take a press. Finding a button and listing labels both go through ButtonLabel, so a
 * label listed after a failed search is spelled the way the search compares it. Nothing is cached;
 * each call walks the scene as it stands.
 */
#include "app/simulator/ui_steps.h"

#include "platform/async/main_thread_queue.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"
#include "ui/localization_controller.h"

namespace OrvantoApp::UiSteps {

namespace {

bool IsDrawn(const Platform::Text& text) {
    if (!text.IsActiveAndEnabled()) return false;
    // A disabled canvas on the text's own object or on an ancestor hides it, so the walk goes up
    // to the root instead of stopping at the nearest canvas.
    for (const Platform::SceneObject* o = &text.GameObject(); o; o = o->Parent())
        if (const auto* canvas = o->GetComponent<Platform::Canvas>(); canvas && !canvas->Enabled()) return false;
    return true;
}

// The text a button shows: its own label, else the first drawn label under it.
std::string ButtonLabel(Platform::SceneObject& button) {
    if (auto* own = button.GetComponent<Platform::Text>(); own && IsDrawn(*own)) return own->GetText();
    std::string found;
    std::vector<Platform::SceneObject*> pending = button.Children();
    // Breadth-first, so a label directly under the button wins over a deeper one. A drawn but
    // empty text leaves `found` empty and the search goes on.
    while (!pending.empty() && found.empty()) {
        Platform::SceneObject* o = pending.front();
        pending.erase(pending.begin());
        if (auto* text = o->GetComponent<Platform::Text>(); text && IsDrawn(*text)) found = text->GetText();
        for (Platform::SceneObject* child : o->Children()) pending.push_back(child);
    }
    return found;
}

bool Clickable(Platform::SceneObject& o) {
    auto* button = o.GetComponent<Platform::Button>();
    return button && button->IsActiveAndEnabled() && button->Interactable();
}

} // namespace

std::vector<std::string> VisibleTexts(Platform::Scene& scene) {
    std::vector<std::string> texts;
    scene.ForEachObject([&](Platform::SceneObject& o) {
        if (!o.ActiveInHierarchy()) return;
        for (Platform::Text* text : o.GetComponents<Platform::Text>())
            if (IsDrawn(*text) && !text->GetText().empty()) texts.push_back(text->GetText());
    });
    return texts;
}

std::string CheckText(Platform::SceneObject* object, const std::string& path, const std::string& want) {
    if (!object) return "no active object " + path;
    // The text is compared even when it is not drawn, unlike in VisibleTexts.
    auto* text = object->GetComponent<Platform::Text>();
    if (!text) return path + " has no text label";
    if (text->GetText() != want) return path + " shows \"" + text->GetText() + "\", expected \"" + want + "\"";
    return {};
}

Platform::SceneObject* FindButtonByLabel(Platform::Scene& scene, const std::string& label) {
    Platform::SceneObject* found = nullptr;
    scene.ForEachObject([&](Platform::SceneObject& o) {
        if (!found && o.ActiveInHierarchy() && Clickable(o) && ButtonLabel(o) == label) found = &o;
    });
    return found;
}

std::string ClickableLabels(Platform::Scene& scene) {
    std::string labels;
    scene.ForEachObject([&](Platform::SceneObject& o) {
        if (!o.ActiveInHierarchy() || !Clickable(o)) return;
        const std::string label = ButtonLabel(o);
        if (!label.empty()) labels += (labels.empty() ? "\"" : ", \"") + label + "\"";
    });
    return labels.empty() ? std::string("none") : labels;
}

void AwaitLocalization(Platform::Scene& scene, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The controller is looked up again after each round because a queued task may change the
    // scene and leave the old pointer dangling. With no controller the wait ends at once. The
    // deadline is read only between tasks, so one long task can run past `limit`.
    for (auto* c = scene.FindObjectOfType<LocalizationController>();
         c && c->IsLoading() && std::chrono::steady_clock::now() < deadline; c = scene.FindObjectOfType<LocalizationController>())
        Platform::MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(5));
}

} // namespace OrvantoApp::UiSteps
