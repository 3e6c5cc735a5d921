#pragma once

// The UI of a scene in drawing order, for whatever draws it and whatever finds what a touch hits:
// `visit(object, rect)` for every active object under an enabled canvas, an element after its
// parent and after the siblings before it, with its rectangle on the screen (pixels from the
// bottom-left; an object without a RectTransform takes its parent's). Main thread only.

#include "platform/app/screen.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace Platform {
namespace UiWalk {

template <class Visit>
void Element(const SceneObject& object, const ScreenRect& parent, Visit& visit) {
    if (!object.ActiveInHierarchy()) return;
    ScreenRect rect = parent;
    if (const auto* transform = object.GetComponent<RectTransform>()) rect = transform->PlaceIn(parent);
    visit(object, rect);
    for (const SceneObject* child : object.Children()) Element(*child, rect, visit);
}

template <class Visit>
void Canvases(const SceneObject& object, const ScreenRect& screen, Visit& visit) {
    if (!object.ActiveInHierarchy()) return;
    if (const auto* canvas = object.GetComponent<Canvas>()) {
        if (canvas->IsActiveAndEnabled())
            for (const SceneObject* child : object.Children()) Element(*child, screen, visit);
        return;
    }
    for (const SceneObject* child : object.Children()) Canvases(*child, screen, visit);
}

} // namespace UiWalk

template <class Visit>
void ForEachUiElement(const Scene& scene, Visit&& visit) {
    const ScreenRect screen{{0.0f, 0.0f}, {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())}};
    for (const SceneObject* root : scene.RootObjects()) UiWalk::Canvases(*root, screen, visit);
}

} // namespace Platform
