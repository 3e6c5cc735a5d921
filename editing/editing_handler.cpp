/*
 * Lets the user move, or turn and scale, the presentation object by touch while this component is
 * enabled. Enabling takes a snapshot of the local transform and switches off the object's canvas;
 * disabling switches the canvas back on. In between, each frame's touches are turned into screen
 * fractions and written straight to the transform, with OnlyMove choosing the gestures.
 * CancelChanges returns to the snapshot, while ResetChanges goes to fixed defaults.
 */
#include "editing/editing_handler.h"

#include "content/asset_bundle_handler.h"
#include "platform/app/screen.h"
#include "platform/input/camera.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/scene/transform.h"
#include "platform/ui/canvas.h"

#include <glm/geometric.hpp>

namespace Orvanto::AR {

using Platform::Input;
using Platform::TouchPhase;

// The pixel size is read once here, and the gesture methods divide by it.
void EditingHandler::Awake() {
    m_ScreenWidth = Platform::Screen::Width();
    m_ScreenHeight = Platform::Screen::Height();
}

void EditingHandler::OnEnable() {
    AssetBundleHandler* content = AssetBundleHandler::Instance();
    Platform::SceneObject* presentation = content ? content->GetPresentationObject() : nullptr;
    // With no presentation the reference is emptied, so a target from an earlier enabling is
    // dropped and the later edits and commands do nothing.
    m_PresentationObject = presentation ? presentation->GetRef() : Platform::Ref<Platform::SceneObject>();
    if (!presentation) {
        Platform::Log::Error("<color=red>EditingHandler: m_PresentationObject is null</color>");
        return;
    }
    const Platform::Transform& t = presentation->GetTransform();
    // Only x is kept, because scaling here writes one factor to all three axes.
    m_ScaleBeforeEdit = t.LocalScale().x;
    m_RotationBeforeEdit = t.LocalRotation();
    m_PositionBeforeEdit = t.LocalPosition();
    SetPresentationCanvas(false);
}

void EditingHandler::OnDisable() {
    // The object may have been destroyed since OnEnable, so the reference is tested first.
    if (m_PresentationObject) SetPresentationCanvas(true);
}

void EditingHandler::SetPresentationCanvas(bool enabled) const {
    Platform::SceneObject* presentation = m_PresentationObject.Get();
    if (!presentation) return;
    if (auto* canvas = presentation->GetComponentInChildren<Platform::Canvas>()) canvas->SetEnabled(enabled);
}

void EditingHandler::Update() {
    if (Input::TouchCount() == 0) return;
    if (OnlyMove)
        MovePosition();
    else
        ChangeRotationAndScale();
}

void EditingHandler::MovePosition() {
    // Exactly one finger moves the object; a second finger stops the movement.
    if (Input::TouchCount() != 1) return;
    const Platform::Touch touch = Input::GetTouch(0);
    if (touch.Phase == TouchPhase::Moved) MoveObject(touch.DeltaPosition.x, touch.DeltaPosition.y);
}

void EditingHandler::ChangeRotationAndScale() {
    const int count = Input::TouchCount();
    if (count == 1) {
        const Platform::Touch touch = Input::GetTouch(0);
        // Only the horizontal part turns; a vertical drag does nothing here.
        if (touch.Phase == TouchPhase::Moved) RotateObject(touch.DeltaPosition.x);
        return;
    }
    if (count != 2) return;
    const Platform::Touch first = Input::GetTouch(0);
    const Platform::Touch second = Input::GetTouch(1);
    // A finger that just touched down starts the distance afresh; if the other one moved in the
    // same frame the scale change below is then zero.
    if (first.Phase == TouchPhase::Began || second.Phase == TouchPhase::Began)
        m_StartTouchesDistance = glm::distance(first.Position, second.Position);
    if (first.Phase == TouchPhase::Moved || second.Phase == TouchPhase::Moved) {
        const float distance = glm::distance(first.Position, second.Position);
        ScaleObject(distance - m_StartTouchesDistance);
        // The base moves on each frame, so ScaleObject gets only the new change: distances 300,
        // 320, 350 give 20 and then 30, not 50.
        m_StartTouchesDistance = distance;
    }
}

void EditingHandler::RotateObject(float delta) {
    Platform::SceneObject* presentation = m_PresentationObject.Get();
    if (!presentation) return;
    const float width = static_cast<float>(m_ScreenWidth);
    // The minus sign makes a rightward drag a negative turn about the object's own Y axis. A drag
    // across a quarter of the width turns it by a quarter of m_FullWidthRotate.
    const float angle = -(m_FullWidthRotate * (delta / width));
    presentation->GetTransform().Rotate(glm::vec3(0.0f, 1.0f, 0.0f), angle, Platform::Space::Self);
}

void EditingHandler::ScaleObject(float delta) {
    Platform::SceneObject* presentation = m_PresentationObject.Get();
    if (!presentation) return;
    Platform::Transform& t = presentation->GetTransform();
    const float width = static_cast<float>(m_ScreenWidth);
    // The change is proportional to the current scale, so successive steps compound and a large
    // object grows faster than a small one.
    const float s = t.LocalScale().x;
    // No bounds: a pinch that closes by more than half the screen width turns the scale negative.
    const float scaled = s + s * (m_FullWidthScale * (delta / width));
    t.SetLocalScale(glm::vec3(scaled));
}

void EditingHandler::MoveObject(float deltaX, float deltaY) {
    Platform::SceneObject* presentation = m_PresentationObject.Get();
    if (!presentation) return;
    Platform::Camera* camera = Platform::Camera::Main();
    if (!camera) return;
    const float width = static_cast<float>(m_ScreenWidth);
    const float height = static_cast<float>(m_ScreenHeight);
    // Both components in screen widths; the order of the operations is part of the result.
    const glm::vec3 step(deltaX / width, 0.0f, (deltaY / height) * ((1.0f / width) * height));
    const Platform::Transform& view = camera->GetTransform();
    const glm::vec3 forward = view.Forward();
    const glm::vec3 right = view.Right();
    // Not normalised: a camera looking down moves the presentation forward more slowly.
    const glm::vec3 groundForward(forward.x, 0.0f, forward.z);
    const glm::vec3 groundRight(right.x, 0.0f, right.z);
    Platform::Transform& t = presentation->GetTransform();
    t.SetPosition(t.Position() + (groundForward * step.z + groundRight * step.x));
}

// Restores local values, matching what OnEnable stored, so the result follows the parent if that
// has moved meanwhile.
void EditingHandler::CancelChanges() {
    Platform::SceneObject* presentation = m_PresentationObject.Get();
    if (!presentation) return;
    Platform::Transform& t = presentation->GetTransform();
    t.SetLocalScale(glm::vec3(m_ScaleBeforeEdit));
    t.SetLocalRotation(m_RotationBeforeEdit);
    t.SetLocalPosition(m_PositionBeforeEdit);
}

// Nothing to commit: the gestures have already changed the transform.
void EditingHandler::ApplyChanges() {}

void EditingHandler::ResetChanges() {
    Platform::SceneObject* presentation = m_PresentationObject.Get();
    if (!presentation) return;
    Platform::Transform& t = presentation->GetTransform();
    // Each mode resets only what it edits: moving restores the world position held by the content
    // handler, the other mode restores scale and rotation and leaves the position alone.
    if (OnlyMove) {
        AssetBundleHandler* content = AssetBundleHandler::Instance();
        if (content) t.SetPosition(content->GetAssetBundleInstancedPosition());
        return;
    }
    t.SetLocalScale(glm::vec3(1.0f));
    t.SetLocalRotation(Platform::Transform::Euler(glm::vec3(0.0f, 180.0f, 0.0f)));
}

} // namespace Orvanto::AR
