/*
 * Runs the iOS tracker template against a simulated ARKit session whose room is described in JSON,
 * and checks how its controller places content, reports tracking and switches its visuals. The
 * fixture owns a host and a session; Start connects them and clones the tracker, and Restart
 * rebuilds everything between table rows. Tests set the app state by hand, then run frames, tap,
 * or call the controller directly. Results are read from the events the host counts, the
 * presentation object and the session's list of runs.
 */
#include "ar/arkit_ar_controller.h"
#include "platform/math/euler.h"

#include "platform/ar/arkit/camera_manager.h"
#include "platform/ar/arkit/plane_generator.h"
#include "platform/ar/arkit/point_cloud.h"
#include "platform/ar/arkit/simulated_session.h"
#include "platform/input/camera.h"
#include "tracker_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace TrackerTest;
using nlohmann::json;
namespace ArKit = Platform::ArKit;

// The level floor reaches from x = -1 to x = 1 and appears at 0.05 s; the table follows only at
// 1.0 s, so a test that runs a few frames deals with the floor alone. The floor turns about its
// own centre, (0, 0, 0.5), which therefore stays on the plane whatever planeRotation is.
json ArKitRoom(const std::string& tracking, glm::vec3 camera = {0.0f, 1.5f, -1.5f}, glm::vec3 lookAt = {0.0f, 0.0f, 0.5f},
               const json& planeRotation = {0, 0, 0}) {
    return {
        {"camera", json::array({{{"time", 0},
                                 {"position", {camera.x, camera.y, camera.z}},
                                 {"lookAt", {lookAt.x, lookAt.y, lookAt.z}},
                                 {"fieldOfView", 60}}})},
        {"session", {{"arkitTrackingState", json::array({{{"time", 0}, {"state", tracking}}})}}},
        {"planes", json::array({{{"id", "floor"},
                                 {"type", "horizontalUpward"},
                                 {"pose", {{"position", {0, 0, 0.5}}, {"rotation", planeRotation}}},
                                 {"polygon", {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
                                 {"appear", 0.05}},
                                {{"id", "late table"},
                                 {"type", "horizontalUpward"},
                                 {"pose", {{"position", {1.5, 0.7, 2}}}},
                                 {"polygon", {{-0.3, -0.3}, {0.3, -0.3}, {0.3, 0.3}, {-0.3, 0.3}}},
                                 {"appear", 1.0}}})},
    };
}

// Start must have run before Controller, Camera or ScreenPointOf is used, because they go through
// m_Tracker.
class ArKitTrackerTest : public ::testing::Test {
protected:
    // The session is made current and attached before the template is cloned, so the tracker's
    // components find it when they start. The closing frame already runs the tracker, so a test
    // that depends on the app state from the beginning sets it before calling this.
    void Start(const json& environment) {
        m_Session = std::make_unique<ArKit::SimulatedSession>(Environment(environment));
        ArKit::Session::SetCurrent(m_Session.get());
        m_Session->Attach(m_Host->Runtime);
        m_Tracker = &m_Host->Clone("templates/ios_tracker");
        m_Host->Frame();
    }
    // There is no session to detach when Start has not run, as on the first Restart of a test. The
    // current session is a global raw pointer and is cleared so that it does not outlive the
    // object it points to.
    void TearDown() override {
        if (m_Session) m_Session->Detach();
        ArKit::Session::SetCurrent(nullptr);
    }
    // The host goes before the session, so the old tracker is destroyed while the session it
    // listened to still exists. Resetting the host first also means the old one is gone before the
    // new one is built; assigning alone would have both alive for a moment. m_Tracker is stale
    // until the next Start.
    void Restart() {
        TearDown();
        m_Host.reset();
        m_Session.reset();
        m_Host = std::make_unique<Host>();
    }
    ArKitArController& Controller() { return *m_Tracker->GetComponent<ArKitArController>(); }
    Platform::SceneObject& Camera() { return *m_Tracker->FindChild("ArCamera"); }
    glm::vec2 ScreenPointOf(glm::vec3 world) {
        const glm::vec3 p = Camera().GetComponent<Platform::Camera>()->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    // Upright, with the forward axis horizontal and towards the camera.
    void ExpectUprightFacingCamera(const Platform::SceneObject& presentation) {
        const Platform::Transform& t = presentation.GetTransform();
        EXPECT_LT(glm::distance(t.Up(), glm::vec3(0, 1, 0)), 1e-4f);
        // The height difference is dropped because the camera stands about 1.5 above the floor;
        // with it the expected direction would point upwards and no upright object could match.
        glm::vec3 toCamera = Camera().GetTransform().Position() - t.Position();
        toCamera.y = 0.0f;
        EXPECT_LT(glm::distance(t.Forward(), glm::normalize(toCamera)), 1e-4f);
    }

    // Exists from construction, so a test can set the app state before Start.
    std::unique_ptr<Host> m_Host = std::make_unique<Host>();
    std::unique_ptr<ArKit::SimulatedSession> m_Session;
    // Not owned: the clone belongs to the host's scene and goes with it.
    Platform::SceneObject* m_Tracker = nullptr;
};

// Start runs one frame and the loop five more, so a count of 1 shows that later frames do not
// repeat the report. Limited tracking is enough for it, and in SurfaceSearching even normal
// tracking gives none.
TEST_F(ArKitTrackerTest, FrameNotificationsReportAvailableTrackingOnce) {
    struct Case {
        const char* Tracking;
        AppState State;
        int Reports;
    } cases[] = {
        {"notAvailable", AppState::LoadingContent, 0},
        {"limited", AppState::LoadingContent, 1},
        {"normal", AppState::Initializing, 1},
        {"normal", AppState::SurfaceSearching, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Tracking) + " in state " + std::to_string(static_cast<int>(c.State)));
        // The event count lives in the host, so a row without a new one would inherit the reports
        // of the rows before it.
        Restart();
        m_Host->App.m_State = c.State;
        Start(ArKitRoom(c.Tracking));
        m_Host->Frame(5);
        EXPECT_EQ(m_Host->Count("TrackerInitialized"), c.Reports);
    }
}

// The session's own hit test supplies the expected position, so the rows need no computed
// coordinates for tilted planes. The tilted rows aim at the floor's centre, which the tilt does
// not move. Of the misses, x = 1.8 lies 0.8 past the floor's edge, and (0, 3, 5) is above the
// camera, so its ray climbs away from the floor.
TEST_F(ArKitTrackerTest, ATapPlacesAtTheHitUprightAndFacingTheCameraWhateverTheTilt) {
    struct Case {
        const char* Name;
        json PlaneRotation;
        glm::vec3 Target;
        bool Places;
    } cases[] = {
        {"level floor", {0, 0, 0}, {0.3f, 0, 0.4f}, true},    {"tilted towards the camera", {-25, 40, 0}, {0, 0, 0.5f}, true},
        {"tilted sideways", {10, 0, 20}, {0, 0, 0.5f}, true}, {"outside the plane's extent", {0, 0, 0}, {1.8f, 0, 0.5f}, false},
        {"nothing there", {0, 0, 0}, {0, 3, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Restart();
        m_Host->App.m_State = AppState::ObjectPlacing;
        // The camera stands off to the side, so facing it is not the same as facing along an axis:
        // from (0, 0, 0.5) the flat direction to (0.4, 1.5, -1.5) is (0.4, 0, -2), or about
        // (0.196, 0, -0.981) normalized.
        Start(ArKitRoom("normal", {0.4f, 1.5f, -1.5f}, {0, 0, 0.5f}, c.PlaneRotation));
        // The floor is not there at time 0, so frames have to pass before a tap can hit it.
        m_Host->Frame(3);
        // The target goes from world to screen for the tap, and from screen to viewport for the
        // hit test, so both ask about the same point.
        const glm::vec2 screen = ScreenPointOf(c.Target);
        const glm::vec2 viewport = Camera().GetComponent<Platform::Camera>()->ScreenToViewportPoint(screen);
        const auto hits = m_Session->HitTest({viewport.x, viewport.y}, ArKit::HitTestResultType::ExistingPlaneUsingExtent);

        m_Host->Tap(screen);

        Platform::SceneObject* presentation = m_Host->Handler->GetPresentationObject();
        // A failing row must not hide the rows after it: no ASSERT inside the loop.
        EXPECT_EQ(presentation != nullptr, c.Places);
        EXPECT_EQ(m_Host->Count("AssetBundlePlaced"), c.Places ? 1 : 0);
        if (!c.Places || !presentation) continue;
        EXPECT_FALSE(hits.empty());
        // The expectation above does not stop the row, and front() on an empty list is undefined.
        if (hits.empty()) continue;
        EXPECT_LT(
            glm::distance(presentation->GetTransform().Position(), ArKit::MatrixOps::GetPosition(hits.front().WorldTransform)),
            1e-3f);
        ExpectUprightFacingCamera(*presentation);
        EXPECT_EQ(presentation->Parent(), &m_Host->Handler->GameObject()) << "no anchor on iOS";
    }
}

// Image-anchor notifications, called as the session would, in the given states.
TEST_F(ArKitTrackerTest, ImageAnchorSequencesPlaceAsTheStateAndTheFoundFlagAllow) {
    struct Step {
        AppState State;
        const char* Op; // "add", "update", "update untracked", "remove", "reset images", "reset tracker"
        // A running total for the whole row, not what this step adds. In the row of updates it
        // goes 0, 1, 1, 1, 2: the third step is blocked by the found flag, and the removal places
        // nothing but clears the flag for the last update.
        int PlacedAfter;
        bool FoundAfter;
    };
    // The rows together show the rule: while searching or placing, an added image places even if
    // one was found before, whereas an update places only if it is tracked and the flag is clear.
    // Removing and both resets clear the flag without placing.
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
    } cases[] = {
        {"added while searching places at once", {{AppState::SurfaceSearching, "add", 1, true}}},
        {"added during the presentation places nothing", {{AppState::Presentation, "add", 0, false}}},
        {"added again while placing places again",
         {{AppState::ObjectPlacing, "add", 1, true}, {AppState::ObjectPlacing, "add", 2, true}}},
        {"a second image once presenting places nothing",
         {{AppState::ObjectPlacing, "add", 1, true}, {AppState::Presentation, "add", 1, true}}},
        {"updates: untracked nothing, tracked once, then nothing until removed",
         {{AppState::ObjectPlacing, "update untracked", 0, false},
          {AppState::ObjectPlacing, "update", 1, true},
          {AppState::ObjectPlacing, "update", 1, true},
          {AppState::ObjectPlacing, "remove", 1, false},
          {AppState::ObjectPlacing, "update", 2, true}}},
        {"updates while presenting place nothing", {{AppState::Presentation, "update", 0, false}}},
        {"reset images lets the next update place",
         {{AppState::SurfaceSearching, "add", 1, true},
          {AppState::ObjectPlacing, "reset images", 1, false},
          {AppState::ObjectPlacing, "update", 2, true}}},
        {"reset tracker clears the flag at once",
         {{AppState::SurfaceSearching, "add", 1, true}, {AppState::ObjectPlacing, "reset tracker", 1, false}}},
    };
    ArKit::ImageAnchor poster;
    poster.Identifier = "A1";
    poster.ReferenceImageName = "the poster";
    poster.IsTracked = true;
    // A poster on the wall: its own rotation is not kept.
    poster.Transform = ArKit::MatrixOps::FromScene({0.2f, 1.4f, 2.9f}, Platform::EulerDegrees({-90, 0, 0}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Restart();
        Start(ArKitRoom("normal"));
        for (const Step& s : c.Steps) {
            SCOPED_TRACE(s.Op);
            // Nothing moves the app on between steps: no frame runs, so the state set here is the
            // one the operation sees, and the checks below read its immediate effect.
            m_Host->App.m_State = s.State;
            // A fresh copy for each step, so clearing IsTracked for one update does not carry over
            // to the next.
            ArKit::ImageAnchor anchor = poster;
            const std::string op = s.Op;
            if (op == "add")
                Controller().AddImageAnchor(anchor);
            else if (op == "update")
                Controller().UpdateImageAnchor(anchor);
            else if (op == "update untracked") {
                anchor.IsTracked = false;
                Controller().UpdateImageAnchor(anchor);
            } else if (op == "remove")
                Controller().RemoveImageAnchor(anchor);
            else if (op == "reset images")
                Controller().ResetAugmentedRealityImages();
            else if (op == "reset tracker")
                Controller().ResetTracker();
            EXPECT_EQ(m_Host->Count("AssetBundlePlaced"), s.PlacedAfter);
            EXPECT_EQ(Controller().AugmentedImageFound(), s.FoundAfter);
        }
        // Rows that place nothing have no presentation to look at. Where there is one, it stands
        // at the poster's position but upright, although the poster is turned -90 degrees about x.
        if (Platform::SceneObject* presentation = m_Host->Handler->GetPresentationObject()) {
            EXPECT_LT(glm::distance(presentation->GetTransform().Position(), glm::vec3(0.2f, 1.4f, 2.9f)), 1e-4f);
            ExpectUprightFacingCamera(*presentation);
        }
    }
}

TEST_F(ArKitTrackerTest, AnImageFromTheSessionPlacesDuringTheSearchAndThenBlocksTapsAndKeepsSurfaceFound) {
    json room = ArKitRoom("normal", {0, 1.5f, -1.5f}, {0, 1.2f, 3});
    // Without planes the image is the only thing that can cause a placement or a found surface.
    room["planes"] = json::array();
    room["images"] = json::array({{{"name", "the poster"},
                                   {"pose", {{"position", {0, 1.4, 2.9}}, {"rotation", {-90, 0, 0}}}},
                                   {"size", {0.6, 0.85}},
                                   {"added", 0.1}}});
    m_Host->App.m_State = AppState::SurfaceSearching;
    Start(room);
    m_Host->Frame(5);
    ASSERT_EQ(m_Host->Count("AssetBundlePlaced"), 1);
    EXPECT_TRUE(Controller().AugmentedImageFound());

    // No plane visual exists, yet every frame of the search reports a surface.
    m_Host->Events.clear();
    // Counted from an empty list, three frames must give exactly three reports, one per frame.
    m_Host->Frame(3);
    EXPECT_EQ(m_Host->Count("SurfaceFound"), 3);

    // Placing: a tap places nothing while the image holds the presentation.
    m_Host->App.m_State = AppState::ObjectPlacing;
    m_Host->Tap(ScreenPointOf({0, 1.4f, 2.9f}));
    EXPECT_EQ(m_Host->Count("AssetBundlePlaced"), 0);

    // Disabled, the controller hears nothing more from the session.
    Controller().SetEnabled(false);
    // Back to the state in which an added image places at once. The new run removes the session's
    // anchors, so the poster can be found afresh, and a controller still listening would show
    // itself by placing during the ten frames.
    m_Host->App.m_State = AppState::SurfaceSearching;
    m_Session->RunWithConfigAndOptions(m_Session->Configuration(),
                                       ArKit::RunOptions::ResetTracking | ArKit::RunOptions::RemoveExistingAnchors);
    m_Host->Events.clear();
    m_Host->Frame(10);
    EXPECT_EQ(m_Host->Count("AssetBundlePlaced"), 0);
}

TEST_F(ArKitTrackerTest, PlaneVisualsAndPointCloudFollowTheSwitchAndNewPlanesStartHidden) {
    m_Host->App.m_State = AppState::SurfaceSearching;
    Start(ArKitRoom("normal"));
    auto* cloud = m_Tracker->GetComponentInChildren<ArKit::PointCloud>();
    auto* generator = m_Tracker->GetComponentInChildren<ArKit::PlaneGenerator>();
    ASSERT_NE(cloud, nullptr);
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(m_Host->Count("SurfaceFound"), 0) << "no plane visual yet";
    m_Host->Frame(3);
    // Looked up again at each call, because a second plane joins the first later in the test.
    auto planes = [&] { return m_Host->Runtime.ActiveScene().FindGameObjectsWithTag("iOsDebugPlane"); };
    ASSERT_EQ(planes().size(), 1u);
    EXPECT_GE(m_Host->Count("SurfaceFound"), 1);
    ASSERT_NE(cloud->Particles(), nullptr);

    // Hiding has to reach three places: the generator's setting for planes still to come, the
    // renderer of the plane already there, and the particles' object.
    Controller().HideTrackerPlanes();
    EXPECT_FALSE(generator->NewPlanesVisible());
    EXPECT_FALSE(planes().front()->GetComponent<ArKit::PlaneVisual>()->RendererVisible());
    EXPECT_FALSE(cloud->Particles()->GameObject().ActiveSelf());

    // Cleared so that only the table counts as new; the clock then runs to 1.2 s, past its
    // appearance at 1.0 s.
    m_Host->Events.clear();
    while (Platform::FrameClock::Instance().Time() < 1.2) m_Host->Frame();
    ASSERT_EQ(planes().size(), 2u);
    EXPECT_EQ(m_Host->Count("NewTrackingPlaneAdded"), 1);
    for (auto* plane : planes()) EXPECT_FALSE(plane->GetComponent<ArKit::PlaneVisual>()->RendererVisible()) << plane->Name();

    // Showing must also reach the table's plane, which was created hidden and has not been visible
    // before.
    Controller().ShowTrackerPlanes();
    for (auto* plane : planes()) EXPECT_TRUE(plane->GetComponent<ArKit::PlaneVisual>()->RendererVisible()) << plane->Name();
    EXPECT_TRUE(cloud->Particles()->GameObject().ActiveSelf());
}

TEST_F(ArKitTrackerTest, LightToggleRunsTheSessionOnAndResetUsesTheCameraManagersOwnConfiguration) {
    Start(ArKitRoom("normal"));
    // The template starts the session itself, so later runs are counted from here and not from
    // zero.
    const std::size_t runs = m_Session->Runs().size();
    ASSERT_GE(runs, 1u) << "the camera manager started the session";

    // Switching the light runs the session at once with no options, so tracking and anchors are
    // kept. The reference images must be passed along in the new configuration, or the image would
    // no longer be looked for.
    Controller().ToggleLightingSimulation(false);
    ASSERT_EQ(m_Session->Runs().size(), runs + 1);
    EXPECT_FALSE(m_Session->Runs().back().Config.EnableLightEstimation);
    EXPECT_EQ(m_Session->Runs().back().Options, ArKit::RunOptions::None);
    EXPECT_EQ(m_Session->Runs().back().Config.ReferenceImages, std::vector<std::string>{"the poster"});

    Controller().ResetTracker();
    EXPECT_EQ(m_Session->Runs().size(), runs + 1) << "the session runs after the call has returned";
    m_Host->Frame();
    ASSERT_EQ(m_Session->Runs().size(), runs + 2);
    // Light estimation was switched off above and is on again here, which shows that the reset
    // takes the camera manager's configuration and not the one of the latest run.
    EXPECT_TRUE(m_Session->Runs().back().Config.EnableLightEstimation);
    EXPECT_EQ(m_Session->Runs().back().Options, ArKit::RunOptions::ResetTracking | ArKit::RunOptions::RemoveExistingAnchors);
}

TEST_F(ArKitTrackerTest, AMissingPartOfTheTemplateMakesItsOperationDoNothing) {
    // Remove takes one component from a fresh clone before its first frame; Check runs after three
    // frames and calls the operations that would have used it.
    struct Case {
        const char* Name;
        std::function<void(Platform::SceneObject&)> Remove;
        std::function<void()> Check;
    } cases[] = {
        {"no camera manager",
         [](Platform::SceneObject& t) { Platform::DestroyImmediate(*t.GetComponentInChildren<ArKit::CameraManager>()); },
         [this] {
             // Compared with the count at this point, so the row does not depend on whether
             // anything ran the session earlier. Two frames follow because a reset runs the
             // session only on a later frame.
             const std::size_t runs = m_Session->Runs().size();
             Controller().ToggleLightingSimulation(false);
             Controller().ResetTracker();
             m_Host->Frame(2);
             EXPECT_EQ(m_Session->Runs().size(), runs);
             EXPECT_FALSE(Controller().AugmentedImageFound());
         }},
        {"no plane generator",
         [](Platform::SceneObject& t) { Platform::DestroyImmediate(*t.GetComponentInChildren<ArKit::PlaneGenerator>()); },
         [this] {
             Controller().SetDetectedPlaneVisualizersVisibility(false);
             Controller().SetDetectedPlaneVisualizersVisibility(true);
             EXPECT_TRUE(m_Host->Runtime.ActiveScene().FindGameObjectsWithTag("iOsDebugPlane").empty());
         }},
        {"no point-cloud visual",
         [](Platform::SceneObject& t) { Platform::DestroyImmediate(*t.GetComponentInChildren<ArKit::PointCloud>()); },
         [this] {
             Controller().SetPointCloudVisibility(false);
             Controller().SetPointCloudVisibility(true);
             EXPECT_EQ(Controller().PointCloud.Get(), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Restart();
        m_Host->App.m_State = AppState::SurfaceSearching;
        // The steps of Start written out, because Start ends with a frame and the part has to be
        // gone before the tracker's first one.
        m_Session = std::make_unique<ArKit::SimulatedSession>(Environment(ArKitRoom("normal")));
        ArKit::Session::SetCurrent(m_Session.get());
        m_Session->Attach(m_Host->Runtime);
        m_Tracker = &m_Host->Clone("templates/ios_tracker");
        c.Remove(*m_Tracker);
        m_Host->Frame(3);
        c.Check();
        // An error that was only logged would leave the counts unchanged, so the log is searched
        // as well.
        EXPECT_FALSE(m_Host->Log.Contains("Unhandled"));
    }
}

TEST_F(ArKitTrackerTest, ASessionReplacedBeforeTheTrackerGoesNeverCallsIntoIt) {
    Start(ArKitRoom("normal"));
    auto other = std::make_unique<ArKit::SimulatedSession>(Environment(ArKitRoom("normal")));
    // The tracker is destroyed while another session is current, so cleanup that looks up the
    // current session reaches that one and not the session the tracker subscribed to.
    ArKit::Session::SetCurrent(other.get());
    Platform::DestroyImmediate(*m_Tracker);
    m_Tracker = nullptr;
    // In this state a living controller would place for an added image, so the empty event list
    // below means something.
    m_Host->App.m_State = AppState::SurfaceSearching;
    m_Host->Events.clear();
    // The old session still notifies; its handlers find no tracker and do nothing.
    m_Session->FrameUpdated.Raise(ArKit::Camera{});
    m_Session->ImageAnchorAdded.Raise(ArKit::ImageAnchor{});
    m_Session->ImageAnchorRemoved.Raise(ArKit::ImageAnchor{});
    EXPECT_TRUE(m_Host->Events.empty());
    // The other session ends with this test body, before TearDown runs, so the current pointer is
    // moved off it first.
    ArKit::Session::SetCurrent(m_Session.get());
}

} // namespace
