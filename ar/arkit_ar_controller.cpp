/*
 * Places the presentation by two routes: the session's image-anchor notifications, and taps that
 * the base's frame step hands to ObjectPlacingCycle. Both routes create it through the content
 * handler, turn it upright towards the camera and then raise AssetBundlePlaced. They share
 * m_AugmentedImageFound: once an image has been used, the search reports a surface and taps are
 * ignored until an anchor is removed or a reset clears the flag. The session handlers exist
 * between OnEnable and OnDisable, while resets and lighting changes run the current session again
 * with the camera manager's configuration.
 */
#include "ar/arkit_ar_controller.h"

#include "content/asset_bundle_handler.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "platform/app/screen.h"
#include "platform/ar/arkit/camera_manager.h"
#include "platform/ar/arkit/plane_generator.h"
#include "platform/ar/arkit/point_cloud.h"
#include "platform/input/camera.h"
#include "platform/log/log.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/runtime.h"

#include <glm/geometric.hpp>

namespace Orvanto::AR {

namespace ArKit = Platform::ArKit;

namespace {

// Gates the image-anchor notifications, which arrive in whatever state the application is in. A
// missing controller counts as neither state, so nothing is placed then.
bool SearchingOrPlacing(IApplicationController* controller) {
    if (!controller) return false;
    const AppState state = controller->State();
    return state == AppState::SurfaceSearching || state == AppState::ObjectPlacing;
}

// Switches rendering only and leaves the object itself active. A plane visual takes precedence;
// the plain mesh renderer is touched only when there is none, and an object with neither is left
// as it is.
void SetPlaneRendererVisible(Platform::SceneObject& plane, bool visible) {
    if (auto* visual = plane.GetComponent<ArKit::PlaneVisual>())
        visual->SetRendererVisible(visible);
    else if (auto* renderer = plane.GetComponent<Platform::MeshRenderer>())
        renderer->SetEnabled(visible);
}

} // namespace

void ArKitArController::OnEnable() {
    BaseArController::OnEnable();
    // Remembered so that OnDisable can tell whether the handlers belong to the session still
    // installed. With no session at this moment only the base's listener is active, and the next
    // try is the next enable.
    m_Session = ArKit::Session::Current();
    if (!m_Session) return;
    // Weak: a session that is no longer current keeps its handlers after this tracker is gone.
    const Platform::Ref<ArKitArController> self = GetRef<ArKitArController>();
    // The reference is resolved anew at each notification and gives null once the tracker is gone,
    // so the handler then does nothing.
    m_FrameHandler = m_Session->FrameUpdated.Add([self](const ArKit::Camera& c) {
        if (ArKitArController* t = self.Get()) t->ARFrameUpdated(c);
    });
    m_AddedHandler = m_Session->ImageAnchorAdded.Add([self](const ArKit::ImageAnchor& a) {
        if (ArKitArController* t = self.Get()) t->AddImageAnchor(a);
    });
    m_UpdatedHandler = m_Session->ImageAnchorUpdated.Add([self](const ArKit::ImageAnchor& a) {
        if (ArKitArController* t = self.Get()) t->UpdateImageAnchor(a);
    });
    m_RemovedHandler = m_Session->ImageAnchorRemoved.Add([self](const ArKit::ImageAnchor& a) {
        if (ArKitArController* t = self.Get()) t->RemoveImageAnchor(a);
    });
}

void ArKitArController::OnDisable() {
    BaseArController::OnDisable();
    // Removed from the session subscribed to while it is installed. One that was uninstalled may
    // be gone already; the handlers it may still hold do nothing once this tracker is gone.
    if (m_Session && m_Session == ArKit::Session::Current()) {
        m_Session->FrameUpdated.Remove(m_FrameHandler);
        m_Session->ImageAnchorAdded.Remove(m_AddedHandler);
        m_Session->ImageAnchorUpdated.Remove(m_UpdatedHandler);
        m_Session->ImageAnchorRemoved.Remove(m_RemovedHandler);
    }
    // The handler ids belong to the session just released; the next OnEnable fetches a session and
    // new ids together.
    m_Session = nullptr;
}

// Any tracking state other than NotAvailable counts as working. Nothing is remembered here: the
// event is raised on every such frame until the controller reports TrackerInitialized or leaves
// the two start-up states.
void ArKitArController::ARFrameUpdated(const ArKit::Camera& camera) {
    if (camera.TrackingState == ArKit::TrackingState::NotAvailable) return;
    IApplicationController* controller = IApplicationController::Current();
    if (!controller) return;
    const AppState state = controller->State();
    if ((state == AppState::Initializing || state == AppState::LoadingContent) && !controller->TrackerInitialized())
        EventManager::TriggerEvent(EventDefinition::ArTrackerInitialized, EventParam{});
}

// There is no guard against repeats: the event is raised on each searching frame until the state
// changes. A found image is enough, even when no plane visual exists yet.
void ArKitArController::SurfaceSearchingCycle() {
    if (m_AugmentedImageFound || GetScene().FindWithTag(k_PlaneTag))
        EventManager::TriggerEvent(EventDefinition::SurfaceFound, EventParam{});
}

void ArKitArController::ObjectPlacingCycle(const Platform::Touch& touch) {
    if (m_AugmentedImageFound) return;
    glm::vec2 viewport;
    Platform::SceneObject* cameraObject = FirstPersonCamera.Get();
    if (Platform::Camera* camera = cameraObject ? cameraObject->GetComponent<Platform::Camera>() : nullptr) {
        viewport = camera->ScreenToViewportPoint(touch.Position);
    } else {
        // A camera object without a camera: the view is the whole screen.
        viewport = touch.Position /
                   glm::vec2(static_cast<float>(Platform::Screen::Width()), static_cast<float>(Platform::Screen::Height()));
    }
    // Viewport coordinates are fractions of the view. In the fallback, a tap at (540, 960) on a
    // 1080 by 1920 screen becomes (0.5, 0.5).
    const ArKit::ViewportPoint point{viewport.x, viewport.y};
    // Every type is tried; a placement does not end the walk.
    for (ArKit::HitTestResultType type : k_HitTestResultTypes) PlaceAssetBundle(point, type);
}

// Uses only the first hit of the list. A tap that hits nothing returns without an event, so it has
// no effect.
void ArKitArController::PlaceAssetBundle(ArKit::ViewportPoint point, ArKit::HitTestResultType resultType) {
    ArKit::Session* session = ArKit::Session::Current();
    if (!session) return;
    session->HitTest(point, resultType, m_Hits);
    if (m_Hits.empty()) return;
    const glm::vec3 position = ArKit::MatrixOps::GetPosition(m_Hits.front().WorldTransform);
    const glm::quat rotation = ArKit::MatrixOps::GetRotation(m_Hits.front().WorldTransform);

    // The type is written with its namespace because the member AssetBundleHandler hides the class
    // name inside this class.
    Orvanto::AR::AssetBundleHandler* handler = AssetBundleHandler.Get();
    if (!handler) {
        Platform::Log::Error("<color=red>ArKitArController has no AssetBundleHandler: nothing is placed</color>");
        return;
    }
    Platform::SceneObject* presentation = handler->InstantiateAssetBundle(position, rotation);
    // The event must mean that something was placed, so it is skipped when the handler returns no
    // presentation.
    if (!presentation) return;
    TurnTowardsCamera(*presentation);
    EventManager::TriggerEvent(EventDefinition::AssetBundlePlaced, EventParam{});
}

void ArKitArController::PlaceAssetBundle(glm::vec3 position, glm::quat rotation) {
    Orvanto::AR::AssetBundleHandler* handler = AssetBundleHandler.Get();
    if (!handler) {
        Platform::Log::Error("<color=red>ArKitArController has no AssetBundleHandler: nothing is placed</color>");
        return;
    }
    Platform::SceneObject* presentation = handler->InstantiateAssetBundle(position, rotation);
    if (!presentation) return;
    // Only the image route attaches the presentation to the handler's object. The turn comes
    // afterwards, so it works on the transform under its final parent.
    presentation->SetParent(&handler->GameObject(), true);
    TurnTowardsCamera(*presentation);
    EventManager::TriggerEvent(EventDefinition::AssetBundlePlaced, EventParam{});
}

void ArKitArController::TurnTowardsCamera(Platform::SceneObject& presentation) const {
    Platform::Transform& transform = presentation.GetTransform();
    Platform::SceneObject* camera = FirstPersonCamera.Get();
    if (!camera) {
        Platform::Log::Error(
            "<color=red>ArKitArController has no FirstPersonCamera: the presentation keeps the hit's rotation</color>");
        return;
    }
    const glm::vec3 cameraPosition = camera->GetTransform().Position();
    const glm::vec3 own = transform.Position();
    // Taking the presentation's own height keeps the turn purely horizontal. From (0, 0, 2) with
    // the camera at (3, 1.5, -2), the target is (3, 0, -2), so it faces along (0.6, 0, -0.8)
    // without tilting up.
    const glm::vec3 target(cameraPosition.x, own.y, cameraPosition.z);
    if (glm::length(target - own) > 1e-5f) {
        transform.LookAt(target, glm::vec3(0.0f, 1.0f, 0.0f));
        return;
    }
    // The camera straight above: no horizontal direction to face, so stand upright and keep the
    // heading the hit gave (or face +z when it gave none).
    glm::vec3 forward = transform.Forward();
    forward.y = 0.0f;
    // A forward axis that points straight up or down leaves nothing after flattening, but the up
    // axis is then horizontal and supplies the heading. Forward (0, -1, 0) with up (1, 0, 0) gives
    // a heading along +x.
    if (glm::length(forward) < 1e-5f) forward = glm::vec3(transform.Up().x, 0.0f, transform.Up().z);
    // Forward and up are perpendicular in a proper rotation, so both cannot vanish. This covers a
    // degenerate one, because normalizing a zero vector would put NaN into the transform.
    if (glm::length(forward) < 1e-5f) forward = glm::vec3(0.0f, 0.0f, 1.0f);
    transform.LookAt(own + glm::normalize(forward), glm::vec3(0.0f, 1.0f, 0.0f));
}

void ArKitArController::PlaceAssetBundleToImageAnchor(const ArKit::ImageAnchor& anchor) {
    // Set before placing, so the image already counts as found when AssetBundlePlaced is raised.
    m_AugmentedImageFound = true;
    PlaceAssetBundle(ArKit::MatrixOps::GetPosition(anchor.Transform), ArKit::MatrixOps::GetRotation(anchor.Transform));
}

// Neither IsTracked nor the found flag is checked here, so each image added in these states places
// the presentation.
void ArKitArController::AddImageAnchor(const ArKit::ImageAnchor& anchor) {
    if (SearchingOrPlacing(IApplicationController::Current())) PlaceAssetBundleToImageAnchor(anchor);
}

// Catches images that were added too early. One added during LoadingContent is placed by its first
// tracked update once the search has begun. The found flag is essential, since updates keep coming
// and each would otherwise place again.
void ArKitArController::UpdateImageAnchor(const ArKit::ImageAnchor& anchor) {
    if (SearchingOrPlacing(IApplicationController::Current()) && anchor.IsTracked && !m_AugmentedImageFound)
        PlaceAssetBundleToImageAnchor(anchor);
}

// With the flag cleared, taps place again and the next tracked update of another image may do so
// too.
void ArKitArController::RemoveImageAnchor(const ArKit::ImageAnchor&) { m_AugmentedImageFound = false; }

void ArKitArController::SetDetectedPlaneVisualizersVisibility(bool visible) {
    ArKit::PlaneGenerator* generator = GameObject().GetComponentInChildren<ArKit::PlaneGenerator>(true);
    // Without a generator the existing plane visuals are not touched either.
    if (!generator) return;
    generator->SetVisibility(visible);
    for (Platform::SceneObject* plane : GetScene().FindGameObjectsWithTag(k_PlaneTag))
        if (plane) SetPlaneRendererVisible(*plane, visible);
}

void ArKitArController::SetPointCloudVisibility(bool visible) {
    ArKit::PointCloud* cloud = PointCloud.Get();
    if (!cloud) return;
    if (ArKit::ParticleSystem* particles = cloud->Particles()) particles->GameObject().SetActive(visible);
}

// An image that is still tracked can be placed again by its next update, without being added anew.
void ArKitArController::ResetAugmentedRealityImages() { m_AugmentedImageFound = false; }

void ArKitArController::ResetTracker() {
    // Cleared at once rather than with the delayed run, so taps are no longer blocked in between.
    m_AugmentedImageFound = false;
    Platform::Runtime::Instance().Invoke(
        0.0f, [this] { RunSessionAfterReset(); }, GetRef<Platform::SceneEntity>());
}

// Manager and session are looked up when the delayed call runs, so a session replaced since the
// request is the one that restarts. Its options discard the tracking state and the existing
// anchors.
void ArKitArController::RunSessionAfterReset() {
    ArKit::CameraManager* manager = GameObject().GetComponentInChildren<ArKit::CameraManager>(true);
    ArKit::Session* session = ArKit::Session::Current();
    if (!manager || !session) return;
    session->RunWithConfigAndOptions(manager->SessionConfiguration(),
                                     ArKit::RunOptions::ResetTracking | ArKit::RunOptions::RemoveExistingAnchors);
}

void ArKitArController::ToggleLightingSimulation(bool isOn) {
    m_LightSimulationIsOn = isOn;
    ArKit::CameraManager* manager = GameObject().GetComponentInChildren<ArKit::CameraManager>(true);
    ArKit::Session* session = ArKit::Session::Current();
    if (!manager || !session) return;
    ArKit::WorldTrackingConfiguration config = manager->SessionConfiguration();
    config.EnableLightEstimation = m_LightSimulationIsOn;
    // No reset options are passed, so tracking and anchors carry on through the lighting change.
    session->RunWithConfig(config);
}

} // namespace Orvanto::AR
