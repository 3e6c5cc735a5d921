#pragma once

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace Orvanto::AR {

// Touch editing of the placed presentation, on an edit overlay that the scene enables while it is
// shown. Move mode (OnlyMove) slides the presentation over the ground with one finger; the other
// mode turns it about its own y axis with one finger and scales it with two. Gestures count in
// fractions of the screen width, so the same swipe does the same on every screen.
//
// Enabling records the presentation's local transform (for CancelChanges) and switches the first
// canvas inside the presentation off; disabling switches it on again and keeps the transform.
// The screen size is read once, when the component awakes: a device turned later keeps W and H.
//
// Thread affinity: main thread only (lifecycle steps, frame step and the overlay's commands).
class EditingHandler : public Platform::Component {
public:
    bool OnlyMove = false;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Commands for the overlay's controls.
    // Restores the transform recorded when the component was last enabled.
    void CancelChanges();
    // Keeps the edited transform (nothing to do: edits act on the presentation directly).
    void ApplyChanges();
    // Move mode: back to the placement position. Rotate-and-scale mode: scale 1, half a turn.
    void ResetChanges();

    // Gesture steps of the frame step.
    void MovePosition();
    void ChangeRotationAndScale();
    void RotateObject(float delta);
    void ScaleObject(float delta);
    void MoveObject(float deltaX, float deltaY);

    // Inspection for tests and diagnostics.
    int ScreenWidth() const { return m_ScreenWidth; }
    int ScreenHeight() const { return m_ScreenHeight; }
    float StartTouchesDistance() const { return m_StartTouchesDistance; }
    Platform::SceneObject* PresentationObject() const { return m_PresentationObject.Get(); }

private:
    // The first canvas in the presentation or below it (active objects only) switched on or off.
    void SetPresentationCanvas(bool enabled) const;

    Platform::Ref<Platform::SceneObject> m_PresentationObject;
    std::int32_t m_ScreenWidth = 0;
    std::int32_t m_ScreenHeight = 0;
    float m_StartTouchesDistance = 0.0f;
    float m_ScaleBeforeEdit = 0.0f;
    glm::quat m_RotationBeforeEdit{0.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_PositionBeforeEdit{0.0f};
    // Fixed factors, not settings.
    const float m_FullWidthRotate = 360.0f;
    const float m_FullWidthScale = 2.0f;
};

} // namespace Orvanto::AR
