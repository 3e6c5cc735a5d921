/*
 * Finds surfaces and places the presentation through ARCore. Update first refreshes the augmented
 * images and reacts to the session status, then runs the base controller's update. A tap on a
 * surface and a fully tracked image both end in the same PlaceAssetBundle, which hangs the
 * presentation under an anchor and raises AssetBundlePlaced. The image list is shared state: the
 * lifecycle step fills it, the searching and image placing cycles read it, and both resets empty
 * it. Quitting and replacing the session go through the runtime's Invoke, owned by this
 * component's entity.
 */
#include "ar/arcore_ar_controller.h"

#include "content/asset_bundle_handler.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "platform/app/application.h"
#include "platform/app/screen.h"
#include "platform/ar/arcore/anchor.h"
#include "platform/ar/arcore/arcore_service.h"
#include "platform/ar/arcore/arcore_session.h"
#include "platform/ar/arcore/plane_generator.h"
#include "platform/device/android_bridge.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"

#include <glm/geometric.hpp>

#include <exception>

namespace Orvanto::AR {

namespace ArCore = Platform::ArCore;

namespace {

// A tap counts on a plane only inside its detected outline, or on a feature point that has a
// surface normal. ObjectPlacingCycle treats the two kinds of hit differently.
constexpr ArCore::TrackableHitFlags k_RaycastFilter =
    ArCore::TrackableHitFlags::PlaneWithinPolygon | ArCore::TrackableHitFlags::FeaturePointWithSurfaceNormal;

} // namespace

ArCoreArController::ArCoreArController() {
    // Room for a furnished room's trackables, so that the queries do not grow the lists at first.
    m_AllPlanes.reserve(32);
    m_AugmentedImages.reserve(8);
}

// The lifecycle step goes first so that the base update works with this frame's image list and
// session status.
void ArCoreArController::Update() {
    _UpdateApplicationLifecycle();
    BaseArController::Update();
}

void ArCoreArController::_UpdateApplicationLifecycle() {
    ArCore::Session::GetTrackables(m_AugmentedImages, ArCore::TrackableQueryFilter::All);

    // The status read here serves the whole step, so the sleep timeout, the initialised event and
    // the error handling agree on one state.
    const ArCore::SessionStatus status = ArCore::Session::Status();
    Platform::Screen::SetSleepTimeout(status == ArCore::SessionStatus::Tracking ? Platform::Screen::k_NeverSleep
                                                                                : k_SleepTimeoutSeconds);

    // Any status past initialising counts as an answer from the service, an error included.
    if (status != ArCore::SessionStatus::None && status != ArCore::SessionStatus::Initializing) {
        if (IApplicationController* controller = IApplicationController::Current()) {
            // The event is raised only while the application is still starting and has no
            // initialised tracker. Without both conditions it would be raised again on every later
            // frame.
            const AppState state = controller->State();
            if ((state == AppState::Initializing || state == AppState::LoadingContent) && !controller->TrackerInitialized())
                EventManager::TriggerEvent(EventDefinition::ArTrackerInitialized, EventParam{});
        }
    }

    // Once a quit is scheduled, later frames stop here, so neither the toast nor the delayed quit
    // is repeated. The image list and the sleep timeout above are still kept up to date.
    if (m_IsQuitting) return;

    // Tested before the general error check so that a refused camera gets its own text. A status
    // that is no error leaves without scheduling a quit.
    if (status == ArCore::SessionStatus::ErrorPermissionNotGranted)
        ShowAndroidToastMessage("Camera permission is needed to run this application.");
    else if (ArCore::IsError(status))
        ShowAndroidToastMessage("ARCore encountered a problem connecting.  Please start the app again.");
    else
        return;

    m_IsQuitting = true;
    // Owned by this component: a tracker destroyed meanwhile takes its quit with it.
    Platform::Runtime::Instance().Invoke(
        k_QuitDelaySeconds, [this] { DoQuit(); }, GetRef<Platform::SceneEntity>());
}

void ArCoreArController::SurfaceSearchingCycle() {
    // Any image in the list counts as a found surface, whatever its tracking state, while a plane
    // below has to be tracking.
    if (!m_AugmentedImages.empty()) {
        Platform::Log::Info("<color=green>Found augmented image</color>");
        EventManager::TriggerEvent(EventDefinition::SurfaceFound, EventParam{});
    }

    ArCore::Session::GetTrackables(m_AllPlanes, ArCore::TrackableQueryFilter::All);
    for (const ArCore::DetectedPlane& plane : m_AllPlanes) {
        if (plane.GetTrackingState() == ArCore::TrackingState::Tracking) {
            EventManager::TriggerEvent(EventDefinition::SurfaceFound, EventParam{});
            return; // the list may change under a listener; nothing more is read from it
        }
    }
}

void ArCoreArController::AugmentedImagePlacingCycle() {
    if (m_AugmentedImages.empty()) return;
    // A copy of the handle: placing raises events whose listeners may reset the list.
    const ArCore::AugmentedImage image = m_AugmentedImages.front();
    // Only the first image is considered, and only while it is fully tracked. One known just by
    // its last pose is left for a later call.
    if (image.GetTrackingState() == ArCore::TrackingState::Tracking &&
        image.TrackingMethod() == ArCore::AugmentedImageTrackingMethod::FullTracking) {
        PlaceAssetBundle(image);
        Platform::Log::Info("Asset bundle was placed by augmented image");
    }
}

void ArCoreArController::ObjectPlacingCycle(const Platform::Touch& touch) {
    ArCore::TrackableHit hit;
    // A ray that meets nothing in the filter places nothing, and the tap has no effect.
    if (!ArCore::Frame::Raycast(touch.Position.x, touch.Position.y, k_RaycastFilter, hit)) return;

    // Only plane hits need the camera and the side check; a feature point hit goes straight to
    // placing.
    if (hit.Trackable.IsDetectedPlane()) {
        Platform::SceneObject* camera = FirstPersonCamera.Get();
        if (!camera) {
            Platform::Log::Error("<color=red>ArCoreArController has no FirstPersonCamera: the tap places nothing</color>");
            return;
        }
        // A camera behind the plane sees its back: nothing is placed there.
        const glm::vec3 toCamera = camera->GetTransform().Position() - hit.Pose.Position;
        // The plane's own up axis, turned into the world, is its normal. For a floor at height 0,
        // a camera at 1.5 gives a dot product of 1.5 and the tap places; a camera 0.2 below gives
        // -0.2 and it does not.
        const glm::vec3 normal = hit.Pose.Rotation * glm::vec3(0.0f, 1.0f, 0.0f);
        if (glm::dot(toCamera, normal) < 0.0f) return;
    }
    PlaceAssetBundle(hit.Pose, hit.Trackable);
}

// Creates the presentation at the hit, turns it, ties it to an anchor and then announces it. A
// missing handler or a failed instantiation returns before the event, so listeners hear only of
// presentations that exist.
void ArCoreArController::PlaceAssetBundle(const ArCore::Pose& hitPose, const ArCore::Trackable& hitTrackable) {
    Orvanto::AR::AssetBundleHandler* handler = AssetBundleHandler.Get();
    if (!handler) {
        Platform::Log::Error("<color=red>ArCoreArController has no AssetBundleHandler: nothing is placed</color>");
        return;
    }
    Platform::SceneObject* presentation = handler->InstantiateAssetBundle(hitPose.Position, hitPose.Rotation);
    if (!presentation) return;

    presentation->GetTransform().Rotate(glm::vec3(0.0f, k_ModelRotation, 0.0f), Platform::Space::Self);

    Platform::Ref<ArCore::Anchor> anchor = hitTrackable.CreateAnchor(hitPose);
    if (ArCore::Anchor* a = anchor.Get()) {
        // Builds the chain handler, anchor, presentation: the presentation follows its anchor
        // while both stay below the handler.
        a->GameObject().SetParent(&handler->GameObject(), true);
        presentation->SetParent(&a->GameObject(), true);
    } else {
        // A trackable stopped since the hit: the presentation stands, just without an anchor.
        Platform::Log::Error("<color=red>No anchor for the placed presentation: the trackable is no longer tracked</color>");
    }
    // Raised last, when the parenting is done, and also when no anchor could be made, since the
    // presentation stands either way.
    EventManager::TriggerEvent(EventDefinition::AssetBundlePlaced, EventParam{});
}

// The image serves as both pose and trackable: the presentation goes to its centre and the anchor
// is created from it.
void ArCoreArController::PlaceAssetBundle(const ArCore::AugmentedImage& image) { PlaceAssetBundle(image.CenterPose(), image); }

void ArCoreArController::SetDetectedPlaneVisualizersVisibility(bool visible) {
    ArCore::PlaneGenerator* generator = GetScene().FindObjectOfType<ArCore::PlaneGenerator>();
    if (!generator) return;
    // The flag covers planes found later, and the loop below covers the visuals that already
    // exist. Both are needed for the setting to hold.
    generator->ShowNewPlanes = visible;
    for (ArCore::PlaneVisualizer* plane : generator->GameObject().GetComponentsInChildren<ArCore::PlaneVisualizer>()) {
        plane->SetEnabled(visible);
        plane->SetRendererVisible(visible);
    }
}

void ArCoreArController::SetPointCloudVisibility(bool visible) {
    for (ArCore::PointCloudVisualizer* cloud : GameObject().GetComponentsInChildren<ArCore::PointCloudVisualizer>(true))
        cloud->SetRendererVisible(visible);
}

// Drops only the handles held here; the next lifecycle step queries the session and fills the list
// again.
void ArCoreArController::ResetAugmentedRealityImages() { m_AugmentedImages.clear(); }

void ArCoreArController::ResetTracker() {
    Platform::Runtime::Instance().Invoke(
        0.0f, [this] { ResetSession(); }, GetRef<Platform::SceneEntity>());
}

// Replaces the session component with a new one on the same object and with the same
// configuration. Without a session in the scene it does nothing.
void ArCoreArController::ResetSession() {
    ArCore::ArCoreSession* session = GetScene().FindObjectOfType<ArCore::ArCoreSession>();
    if (!session) return;
    // The holder and the configuration are fetched before the session is destroyed, because they
    // can no longer be reached through it afterwards.
    Platform::SceneObject& holder = session->GameObject();
    std::shared_ptr<ArCore::SessionConfig> config = session->SessionConfig();

    // Both lists are emptied first so that no handle from the old session is kept past its end.
    m_AugmentedImages.clear();
    m_AllPlanes.clear();

    GetScene().DestroyImmediate(*session);
    ArCore::ArCoreSession& fresh = holder.AddComponent<ArCore::ArCoreSession>(std::move(config));
    fresh.SetEnabled(true);
}

void ArCoreArController::ToggleLightingSimulation(bool isOn) {
    // Stored before the search for a session, so the choice is remembered even when there is none
    // to configure.
    m_LightSimulationIsOn = isOn;
    ArCore::ArCoreSession* session = GetScene().FindObjectOfType<ArCore::ArCoreSession>();
    if (!session) return;
    std::shared_ptr<ArCore::SessionConfig> config = session->SessionConfig();
    // A session running on the defaults gets a configuration of its own to change.
    if (!config) config = std::make_shared<ArCore::SessionConfig>();
    config->LightEstimation = isOn ? ArCore::LightEstimationMode::AmbientIntensity : ArCore::LightEstimationMode::Disabled;
    session->SetSessionConfig(std::move(config));
}

// Shows a short toast on Android's UI thread. Without an activity nothing is shown, and an
// exception caught here is only logged, so the caller still goes on to schedule its quit.
void ArCoreArController::ShowAndroidToastMessage(const std::string& message) {
    namespace Android = Platform::Android;
    try {
        Android::IJavaBridge& bridge = Android::Bridge();
        Android::JavaObject activity = bridge.CurrentActivity();
        if (!activity) return;
        // The task owns its copies of the activity and the text; the main thread keeps none.
        bridge.RunOnUiThread(activity, [&bridge, activity, message] {
            // The task releases the toast and the activity itself, after the toast is shown. The
            // bridge is captured by reference and has to outlive the task.
            Android::JavaObject toast = bridge.ToastMakeText(activity, message, Android::IJavaBridge::k_ToastLengthShort);
            bridge.ToastShow(toast);
            bridge.Release(toast);
            bridge.Release(activity);
        });
    } catch (const std::exception& e) {
        Platform::Log::Error(std::string("<color=red>The toast could not be shown: ") + e.what() + "</color>");
    }
}

void ArCoreArController::DoQuit() { Platform::Application::Quit(); }

} // namespace Orvanto::AR
