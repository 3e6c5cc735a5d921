/*
 * Ties a scene camera to the installed session. OnEnable subscribes a handler that copies each
 * frame's camera pose to the camera object, Start runs the session with a configuration built from
 * the fields, and OnDisable drops the subscription. Disabling does not pause the session, and
 * OnEnable does not run it again.
 */
#include "platform/ar/arkit/camera_manager.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"

namespace Platform::ArKit {

WorldTrackingConfiguration CameraManager::SessionConfiguration() const {
    WorldTrackingConfiguration config;
    config.Alignment = StartAlignment;
    config.PlaneDetection = PlaneDetection;
    config.GetPointCloudData = GetPointCloud;
    config.EnableLightEstimation = EnableLightEstimation;
    config.EnableAutoFocus = EnableAutoFocus;
    config.EnvironmentTexturing = EnvironmentTexturing;
    config.MaximumNumberOfTrackedImages = MaximumNumberOfTrackedImages;
    // DetectionImages is only the group's name; the image names come from ReferenceImages.
    config.ReferenceImagesGroupName = DetectionImages;
    config.ReferenceImages = ReferenceImages;
    return config;
}

void CameraManager::OnEnable() {
    m_Session = Session::Current();
    if (Session* session = m_Session) {
        // Delivery works on a snapshot, so this handler can still be called once after OnDisable
        // has removed it. It therefore resolves a Ref on each call instead of holding a raw
        // pointer, and does nothing when the manager or its camera object no longer resolves.
        m_FrameHandler = session->FrameUpdated.Add([ref = GetRef<CameraManager>()](const ArKit::Camera& camera) {
            if (CameraManager* self = ref.Get()) {
                if (SceneObject* object = self->Camera.Get()) {
                    object->GetTransform().SetPosition(MatrixOps::GetPosition(camera.WorldTransform));
                    object->GetTransform().SetRotation(MatrixOps::GetRotation(camera.WorldTransform));
                }
            }
        });
    }
}

// m_Session is only compared here, not dereferenced: the session is not owned and may no longer
// exist.
void CameraManager::OnDisable() {
    // Only the session subscribed to; one installed in its place has handlers of its own.
    if (Session* session = Session::Current(); session && session == m_Session && m_FrameHandler != 0) {
        session->FrameUpdated.Remove(m_FrameHandler);
    }
    // Zero means no subscription, since Notification hands out ids from 1.
    m_FrameHandler = 0;
}

void CameraManager::Start() {
    if (Session* session = Session::Current()) {
        // No run options are passed, so a session that already runs goes on with this
        // configuration and keeps its anchors.
        session->RunWithConfig(SessionConfiguration());
    } else {
        Log::Error("ArKitCameraManager: no AR session is installed; the session does not run");
    }
}

// The strings are the names templates use, for fields and enum values alike, so they must stay the
// same even if a C++ member is renamed.
void CameraManager::Register(ComponentRegistry& registry) {
    registry.Register<CameraManager>("ArKitCameraManager")
        .Field("Camera", &CameraManager::Camera)
        .Field("StartAlignment", &CameraManager::StartAlignment,
               {{"Gravity", WorldAlignment::Gravity},
                {"GravityAndHeading", WorldAlignment::GravityAndHeading},
                {"Camera", WorldAlignment::Camera}})
        .Field("PlaneDetection", &CameraManager::PlaneDetection,
               {{"None", PlaneDetection::None},
                {"Horizontal", PlaneDetection::Horizontal},
                {"Vertical", PlaneDetection::Vertical},
                {"HorizontalAndVertical", PlaneDetection::HorizontalAndVertical}})
        .Field("GetPointCloud", &CameraManager::GetPointCloud)
        .Field("EnableLightEstimation", &CameraManager::EnableLightEstimation)
        .Field("EnableAutoFocus", &CameraManager::EnableAutoFocus)
        .Field("EnvironmentTexturing", &CameraManager::EnvironmentTexturing,
               {{"None", EnvironmentTexturing::None},
                {"Manual", EnvironmentTexturing::Manual},
                {"Automatic", EnvironmentTexturing::Automatic}})
        .Field("MaximumNumberOfTrackedImages", &CameraManager::MaximumNumberOfTrackedImages)
        .Field("DetectionImages", &CameraManager::DetectionImages)
        .Field("ReferenceImages", &CameraManager::ReferenceImages);
}

} // namespace Platform::ArKit
