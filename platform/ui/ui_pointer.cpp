/*
 * Turns the frame's touches into button clicks. Install hooks PointerFrame into the input phase;
 * PointerFrame notes the button under a finger that goes down and, when the finger lifts, compares
 * it with the button then under it. ButtonAt answers both questions by walking the UI in drawing
 * order. The list of presses lives in the hook from frame to frame.
 */
#include "platform/ui/ui_pointer.h"

#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/scene/ref.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_walk.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Platform {
namespace {

// Asked again when the finger lifts, through ButtonAt, so a button disabled while held is not
// clicked.
bool Takes(const Button& button) { return button.IsActiveAndEnabled() && button.Interactable(); }

// The button each finger went down on.
struct Pressed {
    int FingerId;
    Ref<Button> Target;
};

void PointerFrame(std::vector<Pressed>& pressed, const Scene& scene) {
    for (const Touch& touch : Input::Touches()) {
        const auto held =
            std::find_if(pressed.begin(), pressed.end(), [&](const Pressed& p) { return p.FingerId == touch.FingerId; });
        switch (touch.Phase) {
        case TouchPhase::Began:
            // Drops an entry left over under the same finger id, so a finger holds at most one
            // button.
            if (held != pressed.end()) pressed.erase(held);
            if (Button* button = UiPointer::ButtonAt(scene, touch.Position))
                pressed.push_back({touch.FingerId, button->GetRef<Button>()});
            break;
        case TouchPhase::Ended: {
            if (held == pressed.end()) break;
            // Read before the erase, which invalidates `held`. The button may have gone since the
            // finger went down, hence the null test below.
            Button* target = held->Target.Get();
            pressed.erase(held);
            if (target && UiPointer::ButtonAt(scene, touch.Position) == target) target->Click();
            break;
        }
        case TouchPhase::Canceled:
            if (held != pressed.end()) pressed.erase(held);
            break;
        // Moves are not followed: a finger that slides off its button and back before lifting
        // still clicks it.
        case TouchPhase::Moved:
        case TouchPhase::Stationary: break;
        }
    }
}

} // namespace

Button* UiPointer::ButtonAt(const Scene& scene, glm::vec2 point) {
    Button* found = nullptr; // the last one drawn is on top
    ForEachUiElement(scene, [&](const SceneObject& object, const ScreenRect& rect) {
        // Later visits overwrite earlier ones. A button that takes no touches is passed over, so
        // one beneath it can be found.
        if (auto* button = object.GetComponent<Button>(); button && Takes(*button) && rect.Contains(point)) found = button;
    });
    return found;
}

void UiPointer::Install(Runtime& runtime) {
    // Claimed before the hook is added, since a second hook would click a button twice for one
    // touch.
    if (!runtime.ClaimModule("ui pointer")) {
        Log::Error("UiPointer::Install: the UI pointer is already installed in this runtime; ignored");
        return;
    }
    auto pressed = std::make_shared<std::vector<Pressed>>();
    // The active scene is asked for every frame, so the hook follows a scene change.
    runtime.AddFrameHook(FramePhase::Input, [pressed, &runtime] { PointerFrame(*pressed, runtime.ActiveScene()); });
}

} // namespace Platform
