/*
 * Plays a scripted JSON room through a simulated ARKit session and checks what comes out: the
 * order of notifications, the effect of run options, hit test distances, matrix conversion, and
 * the scene components fed by the session. The basic fixture sets session time by hand and calls
 * Update itself, while the scene fixtures attach the session to a runtime whose ticks move the
 * shared frame clock. The current session, the clock and the plane hook are reached through static
 * calls, so the fixtures reset or clear them to keep one test from affecting the next.
 */
#include "platform/ar/arkit/simulated_session.h"
#include "platform/math/euler.h"

#include "platform/app/frame_clock.h"
#include "platform/app/screen.h"
#include "platform/ar/arkit/camera_manager.h"
#include "platform/ar/arkit/components.h"
#include "platform/ar/arkit/plane_generator.h"
#include "platform/ar/arkit/point_cloud.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/thread/main_thread.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Platform::ArKit;
using Platform::Ar::ParseEnvironmentText;

// Camera 2 m up, 2 m back, looking at the origin (the viewport's centre meets the floor there).
const char* k_Env = R"({
    "camera": [{"time": 0, "position": [0, 2, -2], "lookAt": [0, 0, 0], "fieldOfView": 60}],
    "session": {"arkitTrackingState": [{"time": 0.5, "state": "limited"}, {"time": 1.5, "state": "normal"}]},
    "planes": [
      {"id": "floor", "type": "horizontalUpward", "pose": {"position": [0, 0, 0]},
       "polygon": [[-1, -1], [1, -1], [1, 1], [-1, 1]], "extent": [2, 2], "appear": 1,
       "refinements": [{"time": 3, "pose": {"position": [0, 0.1, 0]}}],
       "tracking": [{"time": 1, "state": "tracking"}, {"time": 5, "state": "stopped"}]},
      {"id": "wall", "type": "vertical", "pose": {"position": [0, 1, 4], "rotation": [-90, 0, 0]},
       "polygon": [[-2, -1], [2, -1], [2, 1], [-2, 1]], "appear": 1}],
    "featurePoints": [{"position": [0, 0.3, -0.3], "appear": 0}],
    "images": [
      {"name": "the poster", "pose": {"position": [0, 1, 3.99], "rotation": [-90, 0, 0]}, "size": [0.6, 0.8],
       "added": 2, "updated": [2.5], "removed": 4,
       "tracking": [{"time": 2, "state": "tracking"}, {"time": 2.5, "state": "paused"}]},
      {"name": "unknown", "pose": {"position": [0, 1, 3.99]}, "size": [1, 1], "added": 2}]
})";

// Asks for both plane kinds but for one of the room's two images, so floor, wall and poster turn
// up as anchors while the image named unknown stays silent.
WorldTrackingConfiguration Config() {
    WorldTrackingConfiguration config;
    config.PlaneDetection = PlaneDetection::HorizontalAndVertical;
    config.ReferenceImages = {"the poster"};
    return config;
}

// Turns session notifications into lines of text, so that a test can check their kind, order and
// count with one vector comparison.
class ArKitSession : public testing::Test {
protected:
    ArKitSession() : session(std::make_shared<const Platform::Ar::Environment>(ParseEnvironmentText(k_Env, "env.json"))) {
        // Update is refused on a thread other than the marked one, so this has to come before a
        // test plays its frames.
        Platform::MainThread::MarkCurrent();
        // The scene tests wait for absolute clock times; a clock left running by an earlier test
        // would make them stop too early.
        Platform::FrameClock::Instance().Reset();
        Platform::Screen::Reset();
        session.SetManualTime(0.0);
        Session::SetCurrent(&session);
        // The number is the tracking state: 0 not available, 1 limited, 2 normal.
        session.FrameUpdated.Add(
            [this](const Camera& c) { log.push_back("frame " + std::to_string(static_cast<int>(c.TrackingState))); });
        session.PlaneAnchorAdded.Add([this](const PlaneAnchor& a) { log.push_back("plane added " + a.Identifier); });
        session.PlaneAnchorUpdated.Add([this](const PlaneAnchor& a) { log.push_back("plane updated " + a.Identifier); });
        session.PlaneAnchorRemoved.Add([this](const PlaneAnchor& a) { log.push_back("plane removed " + a.Identifier); });
        // Image entries carry the tracked flag because a paused image stays an anchor: the poster
        // turns untracked at 2.5 s and is removed at 4 s.
        session.ImageAnchorAdded.Add([this](const ImageAnchor& a) { log.push_back("image added " + a.Identifier + Tracked(a)); });
        session.ImageAnchorUpdated.Add(
            [this](const ImageAnchor& a) { log.push_back("image updated " + a.Identifier + Tracked(a)); });
        session.ImageAnchorRemoved.Add([this](const ImageAnchor& a) { log.push_back("image removed " + a.Identifier); });
    }
    // This body runs before the members are destroyed, so the current session is cleared while the
    // object still exists.
    ~ArKitSession() override { Session::SetCurrent(nullptr); }
    static std::string Tracked(const ImageAnchor& a) { return a.IsTracked ? " tracked" : " untracked"; }

    // Plays one update per given time and returns what those updates reported. The log is emptied
    // first, so entries caused by a run call are lost unless the test reads log before calling
    // this.
    std::vector<std::string> Frames(std::initializer_list<double> times) {
        log.clear();
        for (double t : times) {
            session.SetManualTime(t);
            session.Update();
        }
        return log;
    }

    SimulatedSession session;
    std::vector<std::string> log;
};

// The nine times give nine frame entries and seven anchor entries, each anchor entry standing
// before the frame of its own update. The wall has no refinements and no end, so it is reported
// once.
TEST_F(ArKitSession, NotificationsInOrderOverTime) {
    EXPECT_TRUE(Frames({0.0}).empty()); // not running yet
    session.RunWithConfig(Config());
    const std::vector<std::string> expected = {"frame 0", // 0: not available
                                               "frame 1", // 0.5: limited, nothing found yet
                                               "plane added floor",
                                               "plane added wall",
                                               "frame 1", // 1
                                               "image added the poster tracked",
                                               "frame 2", // 2 ("unknown" is not a reference image)
                                               "image updated the poster untracked",
                                               "frame 2", // 2.5
                                               "plane updated floor",
                                               "frame 2", // 3: refined
                                               "image removed the poster",
                                               "frame 2", // 4
                                               "plane removed floor",
                                               "frame 2",  // 5: stopped
                                               "frame 2"}; // 6
    // The times sit exactly on the keys, which also fixes that a key counts from its own time on:
    // limited is already in force at 0.5.
    EXPECT_EQ(Frames({0.0, 0.5, 1.0, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0}), expected);
    // The same time again delivers nothing.
    EXPECT_TRUE(Frames({6.0}).empty());
}

TEST_F(ArKitSession, RunOptionsResetTrackingAndRemoveAnchors) {
    session.RunWithConfig(Config());
    Frames({0.0, 1.0, 2.0});
    // A new configuration without options goes on with the same session and anchors.
    EXPECT_EQ(Frames({2.1}), std::vector<std::string>{"frame 2"});
    session.SetManualTime(2.2);
    // Had this call restarted the timeline, the frame at 2.3 would play second 0.1 and report
    // state 0 instead of 2.
    session.RunWithConfig(Config());
    EXPECT_EQ(Frames({2.3}), std::vector<std::string>{"frame 2"});

    // Reset tracking alone keeps the anchors: tracking starts again, nothing is removed or added
    // anew while the restarted timeline has not reached them.
    session.SetManualTime(2.4);
    // The restarted timeline has its zero at 2.4, so the update at 3.5 plays second 1.1, which is
    // limited tracking.
    session.RunWithConfigAndOptions(Config(), RunOptions::ResetTracking);
    EXPECT_EQ(Frames({2.4, 3.5}), (std::vector<std::string>{"frame 0", "frame 1"}));

    log.clear();
    session.SetManualTime(10.0);
    session.RunWithConfigAndOptions(Config(), RunOptions::ResetTracking | RunOptions::RemoveExistingAnchors);
    // The removals are delivered inside the run call, without an Update, planes before the image.
    // They must be read here because the next Frames call empties the log.
    EXPECT_EQ(log, (std::vector<std::string>{"plane removed floor", "plane removed wall", "image removed the poster"}));
    // Tracking starts again from the beginning of the description.
    EXPECT_EQ(Frames({10.0, 11.0}), (std::vector<std::string>{"frame 0", "plane added floor", "plane added wall", "frame 1"}));
    // One record per run call: the first, the repeat at 2.2, the reset at 2.4 and the one at 10.
    // The two flags of the last call combine to 3.
    ASSERT_EQ(session.Runs().size(), 4u);
    EXPECT_EQ(session.Runs()[3].Options, static_cast<RunOptions>(3));
}

// X and Y are fractions of the viewport, Y growing upwards, with 0.5, 0.5 at the centre.
struct KitHitCase {
    const char* Name;
    double X, Y;
    HitTestResultType Type;
    double Time;
    std::vector<double> Distances; // nearest first; empty: nothing
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case by name instead
// of dumping the struct's bytes.
void PrintTo(const KitHitCase& c, std::ostream* os) { *os << c.Name; }

class ArKitHitTest : public ArKitSession, public testing::WithParamInterface<KitHitCase> {};

TEST_P(ArKitHitTest, ByViewportPointAndType) {
    const KitHitCase& c = GetParam();
    session.RunWithConfig(Config());
    Frames({0.0, 0.5, 1.0, c.Time});
    const auto results = session.HitTest({c.X, c.Y}, c.Type);
    // Asserted so that the loop cannot read past the end of c.Distances.
    ASSERT_EQ(results.size(), c.Distances.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_NEAR(results[i].Distance, c.Distances[i], 1e-3) << i;
        EXPECT_EQ(results[i].Type, c.Type);
    }
}

// The centre ray drops 2 m over 2 m of depth, so it meets the floor after about 2.83 m.
const double k_ToOrigin = std::sqrt(8.0);
// Three quarters up the view the ray runs this far below the horizontal: past the floor's
// extent, above nothing but the floor's and the wall's unbounded planes.
const double k_Down75 = glm::radians(45.0) - std::atan(0.5 * std::tan(glm::radians(30.0)));
// A floor distance is the 2 m drop over the sine of the ray's angle, a wall distance the 6 m depth
// over its cosine: about 4.14 and 6.85 at Y 0.75. At Y 0.99 the angle is 15.5° and the ray meets
// the wall at height 0.34, inside its range of 0 to 2. The feature point lies on the centre ray,
// 1.7 m down and 1.7 m forward, so 2.40 m away. At 5.5 s the floor has stopped, and the centre ray
// passes far below the wall.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArKitHitTest,
    testing::Values(
        KitHitCase{"ExtentHitsFloorAtCentre", 0.5, 0.5, HitTestResultType::ExistingPlaneUsingExtent, 1.2, {k_ToOrigin}},
        KitHitCase{"ExtentMissesBeyondFloor", 0.5, 0.75, HitTestResultType::ExistingPlaneUsingExtent, 1.2, {}},
        KitHitCase{"ExistingPlaneIsUnbounded",
                   0.5,
                   0.75,
                   HitTestResultType::ExistingPlane,
                   1.2,
                   {2.0 / std::sin(k_Down75), 6.0 / std::cos(k_Down75)}},
        KitHitCase{"WallWithinExtent",
                   0.5,
                   0.99,
                   HitTestResultType::ExistingPlaneUsingExtent,
                   1.2,
                   {6.0 / std::cos(glm::radians(45.0) - std::atan(0.98 * std::tan(glm::radians(30.0))))}},
        KitHitCase{"FeaturePointBeforeFloor", 0.5, 0.5, HitTestResultType::FeaturePoint, 1.2, {std::sqrt(1.7 * 1.7 + 1.7 * 1.7)}},
        KitHitCase{"NothingBeforeAnchorsExist", 0.5, 0.5, HitTestResultType::ExistingPlaneUsingExtent, 0.9, {}},
        KitHitCase{"RemovedAnchorNotHit", 0.5, 0.5, HitTestResultType::ExistingPlaneUsingExtent, 5.5, {}}),
    [](const testing::TestParamInfo<KitHitCase>& info) { return std::string(info.param.Name); });

// A round trip would also succeed if neither direction converted anything, so the stored z is
// checked as well: 3 becomes -3.
TEST(ArKitMatrix, RoundTripsSceneTransformsThroughFrameworkAxes) {
    const glm::vec3 position(1, 2, 3);
    const glm::quat rotation = Platform::EulerDegrees({10, 40, -20});
    const glm::mat4 m = MatrixOps::FromScene(position, rotation);
    EXPECT_FLOAT_EQ(m[3].z, -3.0f); // framework z runs the other way
    const glm::vec3 p = MatrixOps::GetPosition(m);
    const glm::quat q = MatrixOps::GetRotation(m);
    EXPECT_NEAR(glm::length(p - position), 0.0f, 1e-5f);
    // A quaternion and its negative describe the same rotation, so a dot product of 1 or -1 is
    // accepted.
    EXPECT_NEAR(std::abs(glm::dot(q, rotation)), 1.0f, 1e-5f);
}

TEST_F(ArKitSession, UpdateOffTheMainThreadIsRefused) {
    session.RunWithConfig(Config());
    Platform::ScopedLogCapture capture;
    // Joining first makes the other thread's log line visible to the checks below without a lock.
    std::thread([&] { session.Update(); }).join();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"E: ARKit session: notifications are delivered on the main thread only; "
                                                        "Update called from another thread was ignored"});
}

// Lets runtime ticks drive the session. A run call made before the first tick puts second 0 of the
// timeline at clock time 0, so the times in the description can be used as clock times.
class ArKitScene : public ArKitSession {
protected:
    ArKitScene() : runtime(&registry) {
        RegisterComponents(registry);
        // Drops the manual time set by the base fixture; otherwise the session would stay at 0
        // while the ticks advance the clock.
        session.SetManualTime(std::nullopt);
        session.Attach(runtime);
    }
    // Detaches while the runtime still exists, since members are destroyed after this body. The
    // hook is static and refers to objects of the test, so left in place it could be called by a
    // later test with dangling references.
    ~ArKitScene() override {
        session.Detach();
        PlaneGenerator::SetNewPlaneAddedHook(nullptr);
    }
    // Ticks in steps of 0.1 s up to an absolute clock time. The 1e-9 avoids an extra tick when the
    // summed steps fall just short of t. A target such as 1.05 lies between two steps, so rounding
    // cannot decide whether the tick at 1.0 has run; the clock ends near 1.1.
    void RunUntil(double t) {
        while (Platform::FrameClock::Instance().Time() + 1e-9 < t) {
            runtime.Tick(0.1f);
        }
    }

    // Declared before the runtime, which takes its address, so that it is built first and
    // destroyed last.
    Platform::ComponentRegistry registry;
    Platform::Runtime runtime;
};

TEST_F(ArKitScene, CameraManagerRunsItsConfigurationAndMovesTheCamera) {
    Platform::Scene& scene = runtime.ActiveScene();
    Platform::SceneObject& tracker = scene.CreateObject("Tracker");
    Platform::SceneObject& camera = scene.CreateObject("Camera", &tracker);
    auto& manager = tracker.AddComponent<CameraManager>();
    manager.Camera = camera.GetRef();
    manager.PlaneDetection = PlaneDetection::Vertical;
    manager.EnableLightEstimation = false;
    manager.ReferenceImages = {"the poster"};
    // One tick is enough for the manager to run the session, so its fields have to be set before
    // this.
    RunUntil(0.1);
    ASSERT_EQ(session.Runs().size(), 1u);
    EXPECT_EQ(session.Runs()[0].Config.PlaneDetection, PlaneDetection::Vertical);
    EXPECT_FALSE(session.Runs()[0].Config.EnableLightEstimation);
    // At this point the tracking state is still not available, as limited starts at 0.5 s, yet the
    // camera already has the described pose.
    RunUntil(0.3);
    EXPECT_NEAR(glm::length(camera.GetTransform().Position() - glm::vec3(0, 2, -2)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(camera.GetTransform().Forward() - glm::normalize(glm::vec3(0, -2, 2))), 0.0f, 1e-4f);
}

TEST_F(ArKitScene, PlaneGenerationClonesNamesRaisesThenSetsTheRenderer) {
    Platform::Scene& scene = runtime.ActiveScene();
    Platform::SceneObject& tracker = scene.CreateObject("Tracker");
    auto& generator = tracker.AddComponent<PlaneGenerator>();
    Platform::SceneObject& planeTemplate = scene.CreateObject("Plane template", &tracker);
    planeTemplate.SetTag("iOsDebugPlane");
    // The tag search skips the inactive template, so the hook meets clones alone, although they
    // carry the template's tag.
    planeTemplate.SetActive(false);
    generator.PlaneTemplate = planeTemplate.GetRef();

    // What the hook sees of each new clone: named, mesh built, not yet placed (still at the
    // template's place, the origin).
    std::vector<std::string> seen;
    // The call for the wall finds the floor again; this set keeps it from being noted twice.
    std::set<std::string> known;
    PlaneGenerator::SetNewPlaneAddedHook([&] {
        for (Platform::SceneObject* o : scene.FindGameObjectsWithTag("iOsDebugPlane")) {
            if (known.insert(o->Name()).second) {
                const glm::vec3 p = o->GetTransform().Position();
                seen.push_back(o->Name() + " mesh " + std::to_string(o->GetComponent<PlaneVisual>()->PlaneMesh().Indices.size()) +
                               (p == glm::vec3(0.0f) ? " unplaced" : " placed"));
            }
            // Hides every plane visual, as the viewer does while plane visuals are switched off.
            o->GetComponent<PlaneVisual>()->SetRendererVisible(false);
        }
    });
    session.RunWithConfig(Config());
    RunUntil(1.05);
    // Six indices are the two triangles of a four-cornered polygon. The floor belongs at the
    // origin anyway, so it is the wall, due at 0, 1, 4, that shows the hook running before the
    // clone is placed.
    EXPECT_EQ(seen, (std::vector<std::string>{"floor mesh 6 unplaced", "wall mesh 6 unplaced"}));
    Platform::SceneObject* floor = generator.VisualFor("floor");
    Platform::SceneObject* wall = generator.VisualFor("wall");
    ASSERT_TRUE(floor && wall);
    EXPECT_EQ(floor->Parent(), &tracker);
    EXPECT_EQ(floor->Tag(), "iOsDebugPlane");
    EXPECT_NEAR(glm::length(wall->GetTransform().Position() - glm::vec3(0, 1, 4)), 0.0f, 1e-4f);
    // Turning -90 degrees about x takes the up axis to -z, so the wall's normal points to the
    // camera's side.
    EXPECT_NEAR(glm::length(wall->GetTransform().Up() - glm::vec3(0, 0, -1)), 0.0f, 1e-4f);
    // The hook hid the floor when the wall came, but each clone's renderer is set last, from the
    // flag: the wall's is on.
    EXPECT_FALSE(floor->GetComponent<PlaneVisual>()->RendererVisible());
    EXPECT_TRUE(wall->GetComponent<PlaneVisual>()->RendererVisible());

    // Refinement moves the clone; a stopped plane loses its clone.
    RunUntil(3.05);
    EXPECT_NEAR(floor->GetTransform().Position().y, 0.1f, 1e-4f);
    RunUntil(5.15);
    EXPECT_EQ(generator.VisualFor("floor"), nullptr);
}

TEST_F(ArKitScene, PlanesMadeWhileHiddenStartHidden) {
    Platform::Scene& scene = runtime.ActiveScene();
    Platform::SceneObject& tracker = scene.CreateObject("Tracker");
    auto& generator = tracker.AddComponent<PlaneGenerator>();
    Platform::SceneObject& planeTemplate = scene.CreateObject("Plane template", &tracker);
    planeTemplate.SetActive(false);
    generator.PlaneTemplate = planeTemplate.GetRef();
    // Set before a plane exists, so the flag has to be remembered and applied to clones made
    // later.
    generator.SetVisibility(false);
    session.RunWithConfig(Config());
    RunUntil(1.05);
    ASSERT_NE(generator.VisualFor("floor"), nullptr);
    EXPECT_FALSE(generator.VisualFor("floor")->GetComponent<PlaneVisual>()->RendererVisible());
}

// Notifications reach only an enabled generator; being enabled, it catches up with the session.
class ArKitGenerator : public ArKitScene {
protected:
    ArKitGenerator() {
        Platform::SceneObject& planeTemplate = runtime.ActiveScene().CreateObject("Plane template", &tracker);
        planeTemplate.SetTag("iOsDebugPlane");
        planeTemplate.SetActive(false);
        generator.PlaneTemplate = planeTemplate.GetRef();
        PlaneGenerator::SetNewPlaneAddedHook([this] { ++hookCalls; });
    }
    // The names of the plane visuals in the scene, one entry per visual.
    std::multiset<std::string> Visuals() {
        // A multiset keeps duplicates: a floor made twice gives two entries and fails the
        // comparison, where a set would hide it.
        std::multiset<std::string> names;
        for (Platform::SceneObject* o : runtime.ActiveScene().FindGameObjectsWithTag("iOsDebugPlane")) {
            names.insert(o->Name());
        }
        return names;
    }

    // The generator is added to the tracker, so the tracker must be declared first. Both are ready
    // when the constructor body above runs.
    Platform::SceneObject& tracker = runtime.ActiveScene().CreateObject("Tracker");
    PlaneGenerator& generator = tracker.AddComponent<PlaneGenerator>();
    int hookCalls = 0;
};

TEST_F(ArKitGenerator, GeneratorEnabledLateMakesVisualsForTheAnchorsAlreadyAdded) {
    generator.SetEnabled(false);
    session.RunWithConfig(Config());
    RunUntil(2.05); // floor and wall added while nobody listens
    EXPECT_TRUE(Visuals().empty());
    generator.SetVisibility(false);
    generator.SetEnabled(true);
    // No tick lies in between, so the catching up happens within SetEnabled and calls the hook
    // once per clone.
    EXPECT_EQ(Visuals(), (std::multiset<std::string>{"floor", "wall"}));
    EXPECT_EQ(hookCalls, 2);
    EXPECT_FALSE(generator.VisualFor("wall")->GetComponent<PlaneVisual>()->RendererVisible());
    EXPECT_NEAR(glm::length(generator.VisualFor("wall")->GetTransform().Position() - glm::vec3(0, 1, 4)), 0.0f, 1e-4f);
    RunUntil(4.05);
    EXPECT_EQ(Visuals(), (std::multiset<std::string>{"floor", "wall"}));
    EXPECT_EQ(hookCalls, 2);
    EXPECT_NEAR(generator.VisualFor("floor")->GetTransform().Position().y, 0.1f, 1e-4f); // refined at 3 s
}

TEST_F(ArKitGenerator, AnchorsRemovedAndFoundAgainWhileDisabledLeaveOneVisualEach) {
    session.RunWithConfig(Config());
    RunUntil(1.05);
    ASSERT_EQ(Visuals(), (std::multiset<std::string>{"floor", "wall"}));
    generator.SetEnabled(false);
    session.RunWithConfigAndOptions(Config(), RunOptions::ResetTracking | RunOptions::RemoveExistingAnchors);
    // The new timeline starts near clock time 1.1, so 1.05 s more take it past the planes'
    // appearance at 1 s.
    RunUntil(Platform::FrameClock::Instance().Time() + 1.05); // both found again by the new tracking
    generator.SetEnabled(true);
    runtime.Tick(0.1f);
    // The anchors found again have the identifiers of the old visuals; without matching them up
    // there would be two floors and two walls.
    EXPECT_EQ(Visuals(), (std::multiset<std::string>{"floor", "wall"}));

    // And the other way: removed while disabled, not found again (the floor stops at 5 s).
    generator.SetEnabled(false);
    // The restarted timeline stands near 1.2 s, so this brings it to about 5.7 s.
    RunUntil(Platform::FrameClock::Instance().Time() + 4.5);
    generator.SetEnabled(true);
    runtime.Tick(0.1f);
    EXPECT_EQ(Visuals(), (std::multiset<std::string>{"wall"}));
    EXPECT_EQ(generator.VisualFor("floor"), nullptr);
}

TEST_F(ArKitScene, PointCloudCreatesItsParticleSystemAtStart) {
    Platform::SceneObject& tracker = runtime.ActiveScene().CreateObject("Tracker");
    auto& cloud = tracker.AddComponent<PointCloud>();
    EXPECT_EQ(cloud.Particles(), nullptr);
    session.RunWithConfig(Config());
    RunUntil(0.65); // limited tracking from 0.5 s: points are seen
    ASSERT_NE(cloud.Particles(), nullptr);
    EXPECT_EQ(cloud.Particles()->GameObject().Parent(), &tracker);
    ASSERT_EQ(cloud.Particles()->Particles().size(), 1u);
    // The point arrives in scene axes, with z as described and not negated.
    EXPECT_EQ(cloud.Particles()->Particles()[0], glm::vec3(0, 0.3f, -0.3f));
}

} // namespace
