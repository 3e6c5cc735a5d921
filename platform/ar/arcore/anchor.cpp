/*
 * Creating an anchor stores its pose relative to the trackable, and each Follow multiplies that
 * offset back onto the trackable's latest pose.
 */
#include "platform/ar/arcore/anchor.h"

#include "platform/ar/arcore/arcore_service.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"

namespace Platform::ArCore {

Ref<Anchor> Trackable::CreateAnchor(const ArCore::Pose& pose) const {
    return Anchor::Create(Runtime::Instance().ActiveScene(), *this, pose);
}

Ref<Anchor> Anchor::Create(Scene& scene, const Trackable& trackable, const ArCore::Pose& pose) {
    if (!trackable || trackable.GetTrackingState() == TrackingState::Stopped) {
        return {};
    }
    SceneObject& object = scene.CreateObject("Anchor");
    object.GetTransform().SetPosition(pose.Position);
    object.GetTransform().SetRotation(pose.Rotation);
    Anchor& anchor = object.AddComponent<Anchor>();
    anchor.m_Trackable = trackable;
    // With no rotation, a trackable at x = 2 and an anchor at x = 5 give an offset of 3; if the
    // trackable is refined to 2.5, Follow puts the anchor at 5.5.
    anchor.m_Offset = trackable.GetPose().Inverse() * pose;
    return anchor.GetRef<Anchor>();
}

void Anchor::Follow() {
    // Updating first means the pose read below is current, whichever component runs first in the
    // frame.
    if (Service* service = Service::Current()) {
        service->Update();
    }
    if (!m_Trackable || m_Trackable.GetTrackingState() == TrackingState::Stopped) {
        return;
    }
    const ArCore::Pose pose = m_Trackable.GetPose() * m_Offset;
    GetTransform().SetPosition(pose.Position);
    GetTransform().SetRotation(pose.Rotation);
}

} // namespace Platform::ArCore
