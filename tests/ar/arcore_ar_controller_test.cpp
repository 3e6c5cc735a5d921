/*
 * Runs the Android tracker template against a simulated ARCore service whose room is written as
 * JSON, and checks what the controller tells the app, the content handler and the device. A test
 * sets the app state and content first and then calls Start, because Start already runs the first
 * frame and the controller acts in it. After that the test steps frames, taps or calls the
 * controller, and reads events, log lines, the device journal and the scene. The current service
 * and the Java bridge are process-wide, so TearDown detaches them, and the table tests call it by
 * hand before each row.
 */
#include "ar/arcore_ar_controller.h"

#include "platform/ar/arcore/anchor.h"
#include "platform/ar/arcore/arcore_session.h"
#include "platform/ar/arcore/plane_generator.h"
#include "platform/ar/arcore/simulated_service.h"
#include "platform/device/android_bridge.h"
#include "platform/input/camera.h"
#include "tracker_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

namespace {

using namespace TrackerTest;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace ArCore = Platform::ArCore;

// Planes appear a moment after the session starts, once the plane generator runs every frame.
constexpr double k_Appear = 0.05;

// The status is JSON so that a row can give either a number such as 202 or a name such as
// "tracking". By default the camera stands 1.5 above the ground behind the floor's middle and
// looks down at it.
json Room(const json& status, glm::vec3 camera = {0.0f, 1.5f, -1.5f}, glm::vec3 lookAt = {0.0f, 0.0f, 0.5f}) {
    // json::array is spelled out because a braced list of pairs that start with a string would be
    // read as an object. The floor reaches from -1 to 1 in x and z, the ramp is tilted, the table
    // comes only at 1 s, and just the first of the two feature points has a normal.
    return {
        {"camera", json::array({{{"time", 0},
                                 {"position", {camera.x, camera.y, camera.z}},
                                 {"lookAt", {lookAt.x, lookAt.y, lookAt.z}},
                                 {"fieldOfView", 60}}})},
        {"session", {{"arcoreStatus", json::array({{{"time", 0}, {"status", status}}})}}},
        {"planes", json::array({{{"id", "floor"},
                                 {"type", "horizontalUpward"},
                                 {"pose", {{"position", {0, 0, 0}}}},
                                 {"polygon", {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
                                 {"appear", k_Appear}},
                                {{"id", "ramp"},
                                 {"type", "horizontalUpward"},
                                 {"pose", {{"position", {3, 0.5, 1}}, {"rotation", {-20, 30, 0}}}},
                                 {"polygon", {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}},
                                 {"appear", k_Appear}},
                                {{"id", "late table"},
                                 {"type", "horizontalUpward"},
                                 {"pose", {{"position", {0, 0.7, 3}}}},
                                 {"polygon", {{-0.3, -0.3}, {0.3, -0.3}, {0.3, 0.3}, {-0.3, 0.3}}},
                                 {"appear", 1.0}}})},
        {"featurePoints", json::array({{{"position", {-3, 0.8, 1}}, {"normal", {0, 0, 1}}}, {{"position", {-3, 0.3, 1}}}})},
    };
}

class ArCoreTrackerTest : public ::testing::Test {
protected:
    // Call it once for each fresh host, with everything the first frame depends on already set.
    void Start(const json& environment) {
        m_Service = std::make_unique<ArCore::SimulatedService>(Environment(environment));
        // The service is passed as a plain pointer and m_Service stays its owner, so it must be
        // detached before m_Service is replaced or destroyed.
        ArCore::Service::SetCurrent(m_Service.get());
        Platform::Android::SetBridge(m_Bridge);
        // The tracker is cloned only after service and bridge are in place, so its components find
        // both from the start.
        m_Tracker = &m_Host.Clone("templates/android_tracker");
        // The first session check happens in this frame, so a test can look at its results as soon
        // as Start returns.
        m_Host.Frame();
    }
    // May run before any Start and more than once: the table tests call it for each row and the
    // framework calls it again at the end.
    void TearDown() override {
        Platform::Android::SetBridge(std::make_shared<Platform::Android::SimulatedJavaBridge>());
        ArCore::Service::SetCurrent(nullptr);
    }
    // Valid only after Start, as are the camera and session lookups below: they all go through
    // m_Tracker.
    ArCoreArController& Controller() { return *m_Tracker->GetComponent<ArCoreArController>(); }
    Platform::SceneObject& Camera() { return *m_Tracker->FindChild("ArCamera"); }
    // Gives the pixel to tap for a world point as the camera stands now, so run the frames that
    // move the camera first. The depth is dropped.
    glm::vec2 ScreenPointOf(glm::vec3 world) {
        const glm::vec3 p = Camera().GetComponent<Platform::Camera>()->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    // Looked up anew on each call, because a reset replaces the component. Null when there is
    // none.
    ArCore::ArCoreSession* Session() { return m_Tracker->GetComponentInChildren<ArCore::ArCoreSession>(); }
    std::vector<std::string> Toasts() {
        // Toasts are shown from the bridge's UI thread. Without the wait the journal could be read
        // before the toast is in it.
        m_Bridge->WaitForUiThread();
        return Platform::DeviceJournal::Instance().Details("Toast");
    }

    Host m_Host;
    std::shared_ptr<Platform::Android::SimulatedJavaBridge> m_Bridge = std::make_shared<Platform::Android::SimulatedJavaBridge>();
    // Declared after m_Host and so destroyed before it. TearDown has cleared the current service
    // by then, so the dying scene does not reach a service that is gone.
    std::unique_ptr<ArCore::SimulatedService> m_Service;
    // Belongs to the host's scene. It dangles from the moment a row rebuilds the host until Start
    // sets it again.
    Platform::SceneObject* m_Tracker = nullptr;
};

// --- The session check ----------------------------------------------------------------------------

struct StatusCase {
    const char* Name;
    int Status;
    AppState State;
    // Copied into the app's flag before Start, to show that an app already told is not told again.
    bool AlreadyInitialized;
    bool RaisesInitialized;
    const char* Toast; // empty: none, and no quit
    // The value after the first frame: never sleeping while tracking, 15 for every other status.
    int SleepTimeout;
};

// TrackerInitialized is raised once the status is past 0 and 1, and only if the app is still
// loading or initialising and has not been told. This holds for errors too, so loading does not
// wait for a session that will not come. Codes from 200 up also show a toast and quit after half a
// second.
TEST_F(ArCoreTrackerTest, SessionStatusGivesEventsToastSleepTimeoutAndQuit) {
    // The table keeps pointers into these two strings, so they must live as long as it does.
    const std::string permission = "Camera permission is needed to run this application.";
    const std::string problem = "ARCore encountered a problem connecting.  Please start the app again.";
    const int never = Platform::Screen::k_NeverSleep;
    // Permission has a text of its own and the other errors share one, including 250, which has no
    // name. The Presentation row with 201 shows that the quit does not depend on the app state,
    // while the event does.
    const StatusCase cases[] = {
        {"none", 0, AppState::LoadingContent, false, false, "", 15},
        {"initializing", 1, AppState::Initializing, false, false, "", 15},
        {"tracking while loading", 100, AppState::LoadingContent, false, true, "", never},
        {"tracking while initialising", 100, AppState::Initializing, false, true, "", never},
        {"tracking, already reported", 100, AppState::LoadingContent, true, false, "", never},
        {"tracking while searching", 100, AppState::SurfaceSearching, false, false, "", never},
        {"lost tracking", 101, AppState::LoadingContent, false, true, "", 15},
        {"not tracking", 102, AppState::Initializing, false, true, "", 15},
        {"fatal error", 200, AppState::LoadingContent, false, true, problem.c_str(), 15},
        {"service not available", 201, AppState::Presentation, false, false, problem.c_str(), 15},
        {"permission not granted", 202, AppState::Initializing, false, true, permission.c_str(), 15},
        {"configuration not supported", 203, AppState::LoadingContent, false, true, problem.c_str(), 15},
        {"unnamed error code", 250, AppState::LoadingContent, false, true, problem.c_str(), 15},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Comes before the host is destroyed, so the old scene is taken down with no current
        // service.
        TearDown();
        // The host is destroyed and built again in the same memory. Assigning a new one would have
        // two hosts alive at once, and this way each row starts with a new scene, app, log and
        // event list.
        m_Host.~Host();
        new (&m_Host) Host();
        m_Host.App.m_State = c.State;
        m_Host.App.m_Initialized = c.AlreadyInitialized;
        Start(Room(c.Status));
        // Start has already run the first frame, so the half second is counted from here.
        const double firstFrame = Platform::FrameClock::Instance().Time();

        EXPECT_EQ(m_Host.Count("TrackerInitialized"), c.RaisesInitialized ? 1 : 0);
        EXPECT_EQ(Platform::Screen::SleepTimeout(), c.SleepTimeout);

        // An empty toast text marks the rows that carry on. It decides the quit as well.
        const bool fatal = std::string(c.Toast).size() > 0;
        EXPECT_EQ(Controller().IsQuitting(), fatal);
        // Just before the half second: no quit yet; just after it: quit, once.
        while (Platform::FrameClock::Instance().Time() < firstFrame + 0.45) m_Host.Frame();
        // Checked for the fatal rows too: the toast needs time to be read before the app closes.
        EXPECT_FALSE(Platform::Application::IsQuitRequested());
        while (Platform::FrameClock::Instance().Time() < firstFrame + 0.55) m_Host.Frame();
        EXPECT_EQ(Platform::Application::IsQuitRequested(), fatal);
        // The fatal status is still there in these frames. They would show a second quit, toast or
        // event if the check acted on it again.
        m_Host.Frame(10);
        EXPECT_EQ(Platform::DeviceJournal::Instance().Count("Quit"), fatal ? 1u : 0u);
        EXPECT_EQ(m_Host.Count("TrackerInitialized"), c.RaisesInitialized ? 1 : 0) << "reported once";
        if (fatal)
            EXPECT_THAT(Toasts(), ElementsAre(c.Toast)) << "shown once";
        else
            EXPECT_THAT(Toasts(), IsEmpty());
    }
}

TEST_F(ArCoreTrackerTest, WithoutARunningActivityTheToastIsSkippedAndTheQuitStillComes) {
    // Has to be set before Start, because the toast is already asked for in the first frame.
    m_Bridge->SetHasActivity(false);
    Start(Room(202));
    // Long enough to pass the half second between the error and the quit.
    m_Host.Frame(20);
    EXPECT_THAT(Toasts(), IsEmpty());
    EXPECT_TRUE(Platform::Application::IsQuitRequested());
}

// --- Placement by tap -------------------------------------------------------------------------------

struct TapCase {
    const char* Name;
    glm::vec3 Camera;
    glm::vec3 LookAt;
    glm::vec3 Target; // the world point tapped
    // Whether the tap puts the content into the scene.
    bool Places;
    // Compared only for rows that place; the others leave it at its default.
    ArCore::TrackableKind Kind;
    // Put the FirstPersonCamera exactly at the hit, so that the facing test sees a dot product of 0.
    bool EyeAtHit = false;
};

// A plane counts only within its polygon and from its front; a feature point counts only with a
// normal, whichever way that points.
TEST_F(ArCoreTrackerTest, ATapPlacesTurnedAndAnchoredOnlyOnTheFrontOfAPlaneOrAtAFeaturePointWithNormal) {
    const glm::vec3 eye{0.0f, 1.5f, -1.5f};
    // x = 1.6 lies beyond the floor's edge at 1, and a camera at y = -1 looks at the floor from
    // below. The feature point's normal is +z while the eye is on its -z side, and it places all
    // the same, so the facing test is for planes only.
    const TapCase cases[] = {
        {"inside the floor polygon", eye, {0, 0, 0.5f}, {0.2f, 0, 0.3f}, true, ArCore::TrackableKind::DetectedPlane},
        {"outside the floor polygon", eye, {0, 0, 0.5f}, {1.6f, 0, 0.5f}, false, {}},
        {"on the back of the floor", {0, -1.0f, -1.5f}, {0, 0, 0.3f}, {0.1f, 0, 0.2f}, false, {}},
        {"on a tilted plane", eye, {3, 0.5f, 1}, {3, 0.5f, 1}, true, ArCore::TrackableKind::DetectedPlane},
        {"at a feature point with a normal facing away",
         eye,
         {-3, 0.8f, 1},
         {-3, 0.8f, 1},
         true,
         ArCore::TrackableKind::FeaturePoint},
        {"at a feature point without a normal", eye, {-3, 0.3f, 1}, {-3, 0.3f, 1}, false, {}},
        {"at nothing", eye, {0, 3, 5}, {0, 3, 5}, false, {}},
        {"on the floor with a dot product of exactly 0",
         eye,
         {0, 0, 0.5f},
         {0.2f, 0, 0.3f},
         true,
         ArCore::TrackableKind::DetectedPlane,
         true},
    };
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        m_Host.~Host();
        new (&m_Host) Host();
        m_Host.App.m_State = AppState::ObjectPlacing;
        Start(Room("tracking", c.Camera, c.LookAt));
        // Lets the floor and the ramp appear before the screen point is worked out and the ray is
        // cast.
        m_Host.Frame(3);
        const glm::vec2 screen = ScreenPointOf(c.Target);
        ArCore::TrackableHit expected;
        // The same question the tap will ask, asked beforehand, so that the placement can be
        // compared with the exact hit. Whether it hits is checked only for rows that place.
        const bool hit = ArCore::Frame::Raycast(
            screen.x, screen.y,
            ArCore::TrackableHitFlags::PlaneWithinPolygon | ArCore::TrackableHitFlags::FeaturePointWithSurfaceNormal, expected);
        if (c.EyeAtHit) {
            // Any real ray through the camera meets a plane it lies in nowhere, so a stand-in eye
            // takes the camera's place for the facing test: the vector to it is exactly zero.
            EXPECT_TRUE(hit);
            // The tap's pixel was worked out above with the real camera, so moving the eye changes
            // the facing test and not the ray.
            Platform::SceneObject& stand = m_Host.Runtime.ActiveScene().CreateObject("Eye");
            stand.GetTransform().SetPosition(expected.Pose.Position);
            // The product with an exactly zero vector is 0, whatever the plane's normal. The row
            // places, so only a negative product counts as the back.
            EXPECT_EQ(stand.GetTransform().Position() - expected.Pose.Position, glm::vec3(0.0f));
            Controller().FirstPersonCamera = stand.GetRef();
        }

        m_Host.Tap(screen);

        Platform::SceneObject* presentation = m_Host.Handler->GetPresentationObject();
        // A failing row must not hide the rows after it: no ASSERT inside the loop.
        EXPECT_EQ(presentation != nullptr, c.Places);
        EXPECT_EQ(m_Host.Count("AssetBundlePlaced"), c.Places ? 1 : 0);
        if (!c.Places || !presentation) continue;
        EXPECT_TRUE(hit);
        EXPECT_EQ(expected.Trackable.Kind(), c.Kind);
        // Loose, since the tap goes through a pixel and may land a little beside the target. The
        // next check is strict: the content must sit on the hit itself.
        EXPECT_LT(glm::distance(expected.Pose.Position, c.Target), 0.06f);
        EXPECT_LT(glm::distance(presentation->GetTransform().Position(), expected.Pose.Position), 1e-3f);
        // The hit rotation followed by a half turn about the hit's own up axis.
        const glm::quat turned = expected.Pose.Rotation * glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0));
        // A quaternion and its negative are the same rotation, so the dot product may be near 1 or
        // near -1.
        EXPECT_GT(std::abs(glm::dot(presentation->GetTransform().Rotation(), turned)), 0.9999f);
        // The half turn is about the surface's own up axis, so on the ramp the content stays
        // upright to the slope and not to the world.
        EXPECT_LT(glm::distance(presentation->GetTransform().Up(), expected.Pose.Up()), 1e-3f);
        // Anchored to what was hit, the anchor under the content handler's object.
        auto* anchor = presentation->Parent() ? presentation->Parent()->GetComponent<ArCore::Anchor>() : nullptr;
        EXPECT_NE(anchor, nullptr);
        // Leaves the row here, since the checks below dereference the anchor.
        if (!anchor) continue;
        EXPECT_TRUE(anchor->GetTrackable() == expected.Trackable);
        EXPECT_EQ(anchor->GameObject().Parent(), &m_Host.Handler->GameObject());
    }
}

TEST_F(ArCoreTrackerTest, WithoutContentATapAnchorsAndRaisesNothing) {
    m_Host.App.m_State = AppState::ObjectPlacing;
    Start(Room("tracking"));
    m_Host.Frame(3);
    // Well inside the floor polygon, so the tap does hit a plane and the missing content is the
    // only reason for nothing happening.
    const glm::vec2 floor = ScreenPointOf({0.0f, 0.0f, 0.3f});
    Platform::RunUntilComplete(m_Host.Handler->ClearAssetBundleAsync());
    m_Host.Tap(floor);
    EXPECT_EQ(m_Host.Count("AssetBundlePlaced"), 0);
    // An anchor left behind would stay in the scene with nothing under it.
    EXPECT_EQ(m_Host.Runtime.ActiveScene().FindObjectOfType<ArCore::Anchor>(), nullptr);
}

// --- Reference images and the surface search ---------------------------------------------------------

json WithImages(json room, const json& images) {
    // The room is taken by value, so the caller's JSON is not changed.
    room["images"] = images;
    // The default view looks down at the floor. The images hang at height 1.2 and z = 2.9, so the
    // camera is turned towards them.
    room["camera"][0]["lookAt"] = {0, 1.2, 3};
    return room;
}
// State and method are separate because the rows need them apart: an image can be "tracking" and
// still be only at its last known pose.
json Image(const std::string& name, float x, const std::string& state, const std::string& method) {
    return {{"name", name},
            {"pose", {{"position", {x, 1.2, 2.9}}, {"rotation", {-90, 0, 0}}}},
            {"size", {0.4, 0.6}},
            {"tracking", json::array({{{"time", 0}, {"state", state}, {"method", method}}})}};
}

TEST_F(ArCoreTrackerTest, OnlyTheFirstImageOfTheListPlacesAndOnlyWithFullTracking) {
    struct Case {
        const char* Name;
        json Images;
        bool Places;
        // False empties the content handler before the tracker starts.
        bool Content = true;
    } cases[] = {
        {"first fully tracked",
         json::array(
             {Image("the poster", -0.5f, "tracking", "fullTracking"), Image("the other", 0.5f, "tracking", "fullTracking")}),
         true},
        {"first at its last known pose",
         json::array(
             {Image("the poster", -0.5f, "tracking", "lastKnownPose"), Image("the other", 0.5f, "tracking", "fullTracking")}),
         false},
        {"first paused",
         json::array(
             {Image("the poster", -0.5f, "paused", "fullTracking"), Image("the other", 0.5f, "tracking", "fullTracking")}),
         false},

        // The handler reports the missing package; the message is logged all the same and the
        // placement is tried again on the next frame.
        {"first fully tracked, no content",
         json::array(
             {Image("the poster", -0.5f, "tracking", "fullTracking"), Image("the other", 0.5f, "tracking", "fullTracking")}),
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        m_Host.~Host();
        new (&m_Host) Host();
        m_Host.App.m_State = AppState::ObjectPlacing;
        // Done before Start, whose first frame would otherwise already place the content.
        if (!c.Content) Platform::RunUntilComplete(m_Host.Handler->ClearAssetBundleAsync());
        // The log lines are counted below and must start from zero at the tracker's first frame.
        m_Host.Log.Clear();
        Start(WithImages(Room("tracking"), c.Images));
        // The template's database knows the poster; the other image is added here.
        auto config = Session()->SessionConfig();
        config->ImageDatabase->Entries.push_back({"the other", 0.4f});
        // The database was changed in place through the shared configuration. Setting it again
        // hands the changed list to the session.
        Session()->SetSessionConfig(config);
        m_Host.Frame(3);

        // Both images are listed in every row, even the paused one: the list holds what is known,
        // not what is fully tracked.
        EXPECT_EQ(Controller().AugmentedImages().size(), 2u);
        if (Controller().AugmentedImages().size() != 2u) continue;
        // The order decides. In the two rows that do not place, the second image is fully tracked
        // and still places nothing.
        EXPECT_EQ(Controller().AugmentedImages().front().Name(), "the poster");
        Platform::SceneObject* presentation = m_Host.Handler->GetPresentationObject();
        EXPECT_EQ(presentation != nullptr, c.Places);
        const auto texts = m_Host.Log.Texts();
        const auto placedLines = std::count(texts.begin(), texts.end(), "Asset bundle was placed by augmented image");
        if (!c.Content) {
            // One frame in Start and three after it make four attempts, each with its own line.
            EXPECT_EQ(placedLines, 4) << "once a frame";
            EXPECT_EQ(std::count(texts.begin(), texts.end(),
                                 "<color=red>Can't instantiate asset bundle. Loaded asset bundle is null</color>"),
                      4);
            // Each of the four attempts cleans up after itself.
            EXPECT_EQ(m_Host.Runtime.ActiveScene().FindObjectOfType<ArCore::Anchor>(), nullptr);
            // Content arrives: the next frame places it.
            Platform::RunUntilComplete(
                m_Host.Handler->LoadAssetBundleAsync(Orvanto::XR::AssetBundleInfo("memory", "presentation", 1)));
            // Loading alone places nothing; the tracker has to run a frame first.
            EXPECT_EQ(m_Host.Count("AssetBundlePlaced"), 0);
            m_Host.Frame();
            EXPECT_NE(m_Host.Handler->GetPresentationObject(), nullptr);
            EXPECT_EQ(m_Host.Count("AssetBundlePlaced"), 1);
            continue;
        }
        if (!c.Places) {
            EXPECT_EQ(placedLines, 0);
        }
        if (!c.Places || !presentation) {
            EXPECT_EQ(m_Host.Count("AssetBundlePlaced"), 0);
            continue;
        }
        EXPECT_GE(m_Host.Count("AssetBundlePlaced"), 1);
        const ArCore::Pose centre = Controller().AugmentedImages().front().CenterPose();
        EXPECT_LT(glm::distance(presentation->GetTransform().Position(), centre.Position), 1e-3f);
        // The cast to the base class compares the image as a plain trackable, which is what the
        // anchor stores.
        EXPECT_EQ(presentation->Parent()->GetComponent<ArCore::Anchor>()->GetTrackable(),
                  static_cast<const ArCore::Trackable&>(Controller().AugmentedImages().front()));
        EXPECT_GE(placedLines, 1);
    }
}

TEST_F(ArCoreTrackerTest, SurfaceSearchReportsAnyKnownImageAndTheFirstTrackedPlane) {
    struct Case {
        const char* Name;
        json Planes;
        json Images;
        // How many SurfaceFound events one frame raises: one if there is a known image, plus one
        // if a plane is tracked.
        int FoundPerFrame;
        bool ImageLogged;
    } cases[] = {
        {"nothing detected", json::array(), json::array(), 0, false},
        {"a paused plane",
         json::array({{{"id", "p"},
                       {"type", "vertical"},
                       {"pose", {{"position", {0, 1, 3}}}},
                       {"polygon", {{-1, -1}, {1, -1}, {1, 1}}},
                       {"tracking", json::array({{{"time", 0}, {"state", "paused"}}})}}}),
         json::array(), 0, false},
        {"a tracked plane", Room("tracking")["planes"], json::array(), 1, false},
        {"an image at its last known pose", json::array(), json::array({Image("the poster", 0, "paused", "lastKnownPose")}), 1,
         true},
        {"an image and planes", Room("tracking")["planes"], json::array({Image("the poster", 0, "tracking", "fullTracking")}), 2,
         true},
    };
    // The planes of the room are two by then, floor and ramp, and still count as one. An image
    // counts even when paused at its last known pose, while a paused plane does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        m_Host.~Host();
        new (&m_Host) Host();
        m_Host.App.m_State = AppState::SurfaceSearching;
        json room = WithImages(Room("tracking"), c.Images);
        // Replaces the default planes after the images are added, so each row has exactly the
        // surfaces it names.
        room["planes"] = c.Planes;
        Start(room);
        m_Host.Frame(); // the first frame's search ran before the service had reported the trackables
        // Drops what start-up raised, so that the count covers just the three frames that follow.
        m_Host.Events.clear();
        m_Host.Frame(3);
        // The search reports again on every frame while the state lasts: the row with an image and
        // planes gives 3 * 2 = 6 events.
        EXPECT_EQ(m_Host.Count("SurfaceFound"), 3 * c.FoundPerFrame);
        const auto texts = m_Host.Log.Texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "<color=green>Found augmented image</color>") > 0, c.ImageLogged);
    }
}

// --- Visuals, light, reset ---------------------------------------------------------------------------

TEST_F(ArCoreTrackerTest, HiddenPlaneVisualsStayHiddenAndNewOnesStartHidden) {
    m_Host.App.m_State = AppState::Presentation;
    Start(Room("tracking"));
    m_Host.Frame(3);
    auto* generator = m_Tracker->GetComponentInChildren<ArCore::PlaneGenerator>();
    auto* cloud = m_Tracker->GetComponentInChildren<ArCore::PointCloudVisualizer>();
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(cloud, nullptr);
    // Asks the scene each time, because the list grows when the table appears.
    auto visuals = [&] { return generator->GameObject().GetComponentsInChildren<ArCore::PlaneVisualizer>(); };
    ASSERT_EQ(visuals().size(), 2u) << "floor and ramp; the table comes at 1 s";

    Controller().HideTrackerPlanes();
    // This flag carries the hidden state over to planes not found yet; switching off the existing
    // visuals alone would let the table show up.
    EXPECT_FALSE(generator->ShowNewPlanes);
    for (auto* v : visuals()) {
        EXPECT_FALSE(v->Enabled());
        EXPECT_FALSE(v->RendererVisible());
    }
    EXPECT_FALSE(cloud->RendererVisible());

    while (Platform::FrameClock::Instance().Time() < 1.2) m_Host.Frame();
    // The table appears at 1.0 s and the loop above ran to 1.2 s, so its visual was made while
    // planes were hidden.
    ASSERT_EQ(visuals().size(), 3u);
    for (auto* v : visuals()) EXPECT_FALSE(v->RendererVisible()) << v->GameObject().Name();

    // Brings back all three, including the table, which had never been visible.
    Controller().ShowTrackerPlanes();
    EXPECT_TRUE(generator->ShowNewPlanes);
    for (auto* v : visuals()) {
        EXPECT_TRUE(v->Enabled());
        EXPECT_TRUE(v->RendererVisible());
    }
    EXPECT_TRUE(cloud->RendererVisible());
}

TEST_F(ArCoreTrackerTest, LightEstimationFollowsTheToggleAndResetRebuildsTheSessionWithItsConfiguration) {
    Start(Room("tracking"));
    Controller().ToggleLightingSimulation(false);
    EXPECT_FALSE(Controller().LightSimulationIsOn());
    // Read without a frame in between: the toggle reaches the running service at once.
    EXPECT_EQ(m_Service->Configuration()->LightEstimation, ArCore::LightEstimationMode::Disabled);
    Controller().ToggleLightingSimulation(true);
    EXPECT_EQ(m_Service->Configuration()->LightEstimation, ArCore::LightEstimationMode::AmbientIntensity);
    EXPECT_EQ(ArCore::Frame::LightEstimate().State, ArCore::LightEstimateState::Valid);

    // Lets the session time grow, so that a fresh session can be told by its smaller time.
    m_Host.Frame(10);
    // This reference turns false when its component is destroyed, so it can be tested after the
    // reset, which a plain pointer could not.
    Platform::Ref<ArCore::ArCoreSession> before = Session()->GetRef<ArCore::ArCoreSession>();
    const auto config = Session()->SessionConfig();
    const double sessionTime = m_Service->SessionTime();
    Controller().ResetTracker();
    EXPECT_TRUE(before) << "the reset runs after the call has returned";
    m_Host.Frame();
    // The old component is gone and not just restarted, so code that keeps a pointer to the
    // session across a reset would be left with a dead one.
    EXPECT_FALSE(before);
    ASSERT_NE(Session(), nullptr);
    // The configuration outlives the component and is given to the new one, so settings such as
    // the light mode survive a reset.
    EXPECT_EQ(Session()->SessionConfig(), config);
    EXPECT_EQ(Session()->GameObject().Name(), "ArCoreDevice");
    EXPECT_LT(m_Service->SessionTime(), sessionTime) << "a fresh session";
    EXPECT_TRUE(m_Service->SessionRunning());
}

TEST_F(ArCoreTrackerTest, WithoutAPlaneGeneratorPlaneVisibilityChangesDoNothing) {
    m_Host.App.m_State = AppState::Presentation;
    Start(Room("tracking"));
    m_Host.Frame(3);
    auto* generator = m_Tracker->GetComponentInChildren<ArCore::PlaneGenerator>();
    ASSERT_NE(generator, nullptr);
    // Taken before the generator is destroyed. Only the component goes; its object and the visuals
    // below it remain.
    Platform::SceneObject& holder = generator->GameObject();
    m_Host.Runtime.ActiveScene().DestroyImmediate(*generator);
    ASSERT_EQ(m_Host.Runtime.ActiveScene().FindObjectOfType<ArCore::PlaneGenerator>(), nullptr);
    // The visuals it made stay where they are, and nothing switches them any more.
    const auto visuals = holder.GetComponentsInChildren<ArCore::PlaneVisualizer>();
    ASSERT_FALSE(visuals.empty());

    // From here the log must stay empty, which shows that the missing generator is accepted
    // without a warning.
    m_Host.Log.Clear();
    Controller().HideTrackerPlanes();
    for (auto* v : visuals) {
        EXPECT_TRUE(v->Enabled());
        EXPECT_TRUE(v->RendererVisible());
    }
    EXPECT_FALSE(m_Tracker->GetComponentInChildren<ArCore::PointCloudVisualizer>()->RendererVisible())
        << "the point cloud does not depend on the generator";
    // The wish is remembered even though no plane visual could follow it.
    EXPECT_FALSE(Controller().IsTrackerPlanesVisible());
    m_Host.Frame(3);
    EXPECT_TRUE(m_Host.Log.Lines().empty()) << ::testing::PrintToString(m_Host.Log.Lines());
}

TEST_F(ArCoreTrackerTest, WithoutASessionComponentTheLightToggleOnlyStoresTheFlagAndTheResetDoesNothing) {
    m_Host.App.m_State = AppState::Presentation;
    Start(Room("tracking"));
    m_Host.Frame(3);
    ArCore::ArCoreSession* session = Session();
    ASSERT_NE(session, nullptr);
    // Kept to check later that no session was added back to the same object. The session pointer
    // itself is dead after the next line.
    Platform::SceneObject& holder = session->GameObject();
    m_Host.Runtime.ActiveScene().DestroyImmediate(*session);
    // Read after the component is gone, so the comparison below covers only what the toggle does.
    const auto config = m_Service->Configuration();
    const ArCore::LightEstimationMode mode = config->LightEstimation;

    m_Host.Log.Clear();
    Controller().ToggleLightingSimulation(false);
    EXPECT_FALSE(Controller().LightSimulationIsOn());
    EXPECT_EQ(m_Service->Configuration(), config);
    // The configuration is shared, so comparing the pointer would not show a change made inside
    // it; the mode is compared as well.
    EXPECT_EQ(m_Service->Configuration()->LightEstimation, mode);
    Controller().ToggleLightingSimulation(true);
    EXPECT_TRUE(Controller().LightSimulationIsOn());

    Controller().ResetTracker();
    // A reset does its work on a later frame, so frames must pass before its absence proves
    // anything.
    m_Host.Frame(3);
    EXPECT_EQ(Session(), nullptr) << "no session added back";
    EXPECT_EQ(holder.GetComponent<ArCore::ArCoreSession>(), nullptr);
    // Destroying the component stopped the session, and the reset did not start another.
    EXPECT_FALSE(m_Service->SessionRunning());
    EXPECT_TRUE(m_Host.Log.Lines().empty()) << ::testing::PrintToString(m_Host.Log.Lines());
}

TEST_F(ArCoreTrackerTest, ResetAugmentedRealityImagesEmptiesTheListUntilTheNextSessionCheck) {
    m_Host.App.m_State = AppState::Presentation;
    Start(WithImages(Room("tracking"), json::array({Image("the poster", 0, "tracking", "fullTracking")})));
    m_Host.Frame();
    ASSERT_EQ(Controller().AugmentedImages().size(), 1u);
    // Clears just the controller's list. The service goes on tracking the poster, so the next
    // frame fills the list again.
    Controller().ResetAugmentedRealityImages();
    EXPECT_TRUE(Controller().AugmentedImages().empty());
    m_Host.Frame();
    EXPECT_EQ(Controller().AugmentedImages().size(), 1u);
}

} // namespace
