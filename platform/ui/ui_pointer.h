#pragma once

// Touches on the UI, as the phones' engines deliver them: a finger that goes down on a button and
// comes up on the same button clicks it (Button::Click: interactable, enabled buttons only). The
// button under a point is the topmost one there in drawing order (the UI of enabled canvases, an
// element after its parent and after the siblings before it). A finger that goes down elsewhere,
// comes up on another button or is cancelled clicks nothing. The touches still reach everything
// else (the pointer events of colliders, behaviours reading Input). Mouse buttons are not read:
// touch 0 already drives mouse button 0.
//
// Install adds a FramePhase::Input hook; install it after InputModule, so that it reads the
// frame's touches. Main thread only; once per runtime (a second install is refused with an error).

#include "platform/ui/rect_transform.h"

#include <glm/vec2.hpp>

namespace Platform {

class Button;
class Runtime;
class Scene;

class UiPointer {
public:
    static void Install(Runtime& runtime);

    // The button a touch at `point` (screen pixels) would press in `scene`, or null.
    static Button* ButtonAt(const Scene& scene, glm::vec2 point);
};

} // namespace Platform
