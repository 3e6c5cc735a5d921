#include "platform/ar/arcore/simulated_service.h"

#include "platform/app/frame_clock.h"
#include "platform/app/screen.h"
#include "platform/ar/arcore/anchor.h"
#include "platform/ar/arcore/arcore_session.h"
#include "platform/ar/arcore/components.h"
#include "platform/ar/arcore/plane_generator.h"
#include "platform/ar/arcore/tracked_camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Platform::ArCore;
using Platform::Ar::ParseEnvironmentText;
constexpr TrackableHitFlags PlaneWithinPolygon = TrackableHitFlags::PlaneWithinPolygon;
constexpr TrackableHitFlags PlaneWithinInfinity = TrackableHitFlags::PlaneWithinInfinity;
constexpr TrackableHitFlags FeaturePointWithSurfaceNormal = TrackableHitFlags::FeaturePointWithSurfaceNormal;

// Camera two metres up and two back, looking at the origin: the screen's centre ray meets the
// floor at the origin. The floor appears at 1 s and is refined at 3 s; the table appears at 2 s
// and stops at 6 s; the wall is vertical; two images, only one of them in the database.
const char* k_Env = R"({
    "camera": [{"time": 0, "position": [0, 2, -2], "lookAt": [0, 0, 0], "fieldOfView": 60}],
    "session": {"arcoreStatus": [{"time": 0, "status": "initializing"}, {"time": 0.5, "status": "tracking"},
                                 {"time": 8, "status": "lostTracking"}, {"time": 9, "status": "tracking"}]},
    "planes": [
      {"id": "floor", "type": "horizontalUpward", "pose": {"position": [0, 0, 0]},
       "polygon": [[-1, -1], [1, -1], [1, 1], [-1, 1]], "appear": 1,
       "refinements": [{"time": 3, "pose": {"position": [0.5, 0.1, 0], "rotation": [0, 90, 0]}}]},
      {"id": "table", "type": "horizontalUpward", "pose": {"position": [3, 0.7, 3]},
       "polygon": [[-0.5, -0.5], [0.5, -0.5], [0.5, 0.5], [-0.5, 0.5]], "appear": 2,
       "tracking": [{"time": 2, "state": "tracking"}, {"time": 6, "state": "stopped"}]},
      {"id": "wall", "type": "vertical", "pose": {"position": [0, 1, 4], "rotation": [-90, 0, 0]},
       "polygon": [[-2, -1], [2, -1], [2, 1], [-2, 1]], "appear": 2}],
    "featurePoints": [{"position": [0, 0.3, -0.3], "normal": [0, 1, 0], "appear": 0.5}],
    "images": [
      {"name": "the poster", "pose": {"position": [0, 1, 3.99], "rotation": [-90, 0, 0]}, "size": [0.6, 0.8],
       "added": 4, "removed": 7,
       "tracking": [{"time": 4, "state": "tracking", "method": "fullTracking"},
                    {"time": 5, "state": "tracking", "method": "lastKnownPose"}]},
      {"name": "not in database", "pose": {"position": [0, 1, 3.99]}, "size": [1, 1], "added": 4}],
    "lightIntensity": 0.8
})";

std::shared_ptr<SessionConfig> ConfigWithPoster() {
    auto config = std::make_shared<SessionConfig>();
    config->ImageDatabase = std::make_shared<AugmentedImageDatabase>();
    config->ImageDatabase->Entries.push_back({"the poster", 0.6f});
    return config;
}

class ArCoreService : public testing::Test {
protected:
    ArCoreService() : service(std::make_shared<const Platform::Ar::Environment>(ParseEnvironmentText(k_Env, "env.json"))) {
        Platform::FrameClock::Instance().Reset();
        Platform::Screen::Reset();
        service.SetManualTime(0.0);
        Service::SetCurrent(&service);
    }
    ~ArCoreService() override { Service::SetCurrent(nullptr); }

    void At(double t) { service.SetManualTime(t); }
    void ScreenCentreHit(TrackableHitFlags flags, bool expected, TrackableHit& hit) {
        EXPECT_EQ(Frame::Raycast(Platform::Screen::Width() / 2.0f, Platform::Screen::Height() / 2.0f, flags, hit), expected);
    }

    SimulatedService service;
};

TEST_F(ArCoreService, StatusFollowsSessionTimeAndIsNoneWithoutSession) {
    EXPECT_EQ(Session::Status(), SessionStatus::None);
    At(10.0);
    service.StartSession(nullptr); // session time starts now
    EXPECT_EQ(Session::Status(), SessionStatus::Initializing);
    At(10.5);
    EXPECT_EQ(Session::Status(), SessionStatus::Tracking);
    At(18.2);
    EXPECT_EQ(Session::Status(), SessionStatus::LostTracking);
    service.StopSession();
    EXPECT_EQ(Session::Status(), SessionStatus::None);
}

TEST_F(ArCoreService, TrackablesQueriesRefillTheCallersListInPlace) {
    service.StartSession(ConfigWithPoster());
    std::vector<DetectedPlane> planes;
    planes.reserve(8);
    const DetectedPlane* storage = planes.data();

    Session::GetTrackables(planes);
    EXPECT_TRUE(planes.empty());
    At(1.0);
    Session::GetTrackables(planes);
    ASSERT_EQ(planes.size(), 1u);
    EXPECT_EQ(planes[0].GetTrackingState(), TrackingState::Tracking);
    At(2.5);
    Session::GetTrackables(planes);
    ASSERT_EQ(planes.size(), 3u); // detection order: floor, then table and wall
    EXPECT_EQ(planes[1].CenterPose().Position, glm::vec3(3, 0.7f, 3));
    EXPECT_EQ(planes[2].PlaneType(), DetectedPlaneType::Vertical);
    EXPECT_EQ(planes.data(), storage);
    EXPECT_EQ(planes.capacity(), 8u);

    // New: only what this frame detected.
    At(2.6);
    Session::GetTrackables(planes, TrackableQueryFilter::New);
    EXPECT_TRUE(planes.empty());

    // A stopped plane stays listed as stopped; without camera tracking the others pause.
    At(8.5);
    Session::GetTrackables(planes);
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_EQ(planes[0].GetTrackingState(), TrackingState::Paused);
    EXPECT_EQ(planes[1].GetTrackingState(), TrackingState::Stopped);
    At(9.5);
    Session::GetTrackables(planes);
    EXPECT_EQ(planes[0].GetTrackingState(), TrackingState::Tracking);
    EXPECT_EQ(planes[1].GetTrackingState(), TrackingState::Stopped);
    EXPECT_EQ(planes.data(), storage);
}

TEST_F(ArCoreService, ImagesComeFromTheDatabaseWithStateAndMethod) {
    service.StartSession(ConfigWithPoster());
    std::vector<AugmentedImage> images;
    At(3.9);
    Session::GetTrackables(images);
    EXPECT_TRUE(images.empty());
    At(4.0);
    Session::GetTrackables(images);
    ASSERT_EQ(images.size(), 1u); // "not in database" is never detected
    EXPECT_EQ(images[0].Name(), "the poster");
    EXPECT_EQ(images[0].DatabaseIndex(), 0);
    EXPECT_EQ(images[0].TrackingMethod(), AugmentedImageTrackingMethod::FullTracking);
    EXPECT_FLOAT_EQ(images[0].ExtentX(), 0.6f);
    const AugmentedImage kept = images[0];
    At(5.0);
    Session::GetTrackables(images);
    EXPECT_EQ(images[0].GetTrackingState(), TrackingState::Tracking);
    EXPECT_EQ(images[0].TrackingMethod(), AugmentedImageTrackingMethod::LastKnownPose);
    At(7.0);
    Session::GetTrackables(images);
    EXPECT_TRUE(images.empty());
    EXPECT_EQ(kept.GetTrackingState(), TrackingState::Stopped);

    // Without a database no image is found.
    service.StartSession(nullptr);
    At(11.5);
    Session::GetTrackables(images);
    EXPECT_TRUE(images.empty());
}

TEST_F(ArCoreService, HitTestThroughTheScreenFromTheCamera) {
    service.StartSession(nullptr);
    TrackableHit hit;
    At(0.2);
    ScreenCentreHit(PlaneWithinPolygon | FeaturePointWithSurfaceNormal, false, hit); // not tracking yet
    At(0.6);
    // Before the floor is found only the feature point on the centre ray is there.
    ScreenCentreHit(PlaneWithinPolygon | FeaturePointWithSurfaceNormal, true, hit);
    EXPECT_TRUE(hit.Trackable.IsFeaturePoint());
    EXPECT_TRUE(FeaturePoint(hit.Trackable).HasSurfaceNormal());
    EXPECT_EQ(hit.Flags, FeaturePointWithSurfaceNormal);
    At(1.5);
    ScreenCentreHit(PlaneWithinPolygon, true, hit);
    ASSERT_TRUE(hit.Trackable.IsDetectedPlane());
    EXPECT_NEAR(glm::length(hit.Pose.Position), 0.0f, 1e-4f);
    EXPECT_NEAR(hit.Distance, std::sqrt(8.0f), 1e-4f);
    EXPECT_EQ(hit.Pose.Up(), glm::vec3(0, 1, 0));

    // Nearest first: the feature point lies in front of the floor along the same ray.
    std::vector<TrackableHit> hits;
    Frame::RaycastAll(540, 960, PlaneWithinPolygon | FeaturePointWithSurfaceNormal, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_TRUE(hits[0].Trackable.IsFeaturePoint());
    EXPECT_TRUE(hits[1].Trackable.IsDetectedPlane());

    // The top of the screen looks above the floor's polygon: nothing within it.
    EXPECT_FALSE(Frame::Raycast(540, 1900, PlaneWithinPolygon, hit));
    EXPECT_TRUE(Frame::Raycast(540, 1900, PlaneWithinInfinity, hit));
}

TEST_F(ArCoreService, PlaneFindingModeLimitsWhatIsFound) {
    auto config = std::make_shared<SessionConfig>();
    config->PlaneFinding = PlaneFindingMode::Horizontal;
    service.StartSession(config);
    At(2.5);
    std::vector<DetectedPlane> planes;
    Session::GetTrackables(planes);
    EXPECT_EQ(planes.size(), 2u);
}

TEST_F(ArCoreService, LightEstimateOnlyWhenAsked) {
    auto config = std::make_shared<SessionConfig>();
    service.StartSession(config);
    At(1.0);
    EXPECT_EQ(Frame::LightEstimate().State, LightEstimateState::Valid);
    EXPECT_FLOAT_EQ(Frame::LightEstimate().PixelIntensity, 0.8f);
    config->LightEstimation = LightEstimationMode::Disabled;
    service.SetConfiguration(config);
    EXPECT_EQ(Frame::LightEstimate().State, LightEstimateState::NotValid);
}

// Scene parts: a runtime whose frames drive the service through the frame clock.
class ArCoreScene : public ArCoreService {
protected:
    ArCoreScene() : runtime(&registry) {
        RegisterComponents(registry);
        service.SetManualTime(std::nullopt);
    }
    void RunUntil(double t) {
        while (Platform::FrameClock::Instance().Time() + 1e-9 < t) {
            runtime.Tick(0.1f);
        }
    }

    Platform::ComponentRegistry registry;
    Platform::Runtime runtime;
};

TEST_F(ArCoreScene, AnchorsKeepTheirPoseRelativeToTheRefinedPlane) {
    Platform::SceneObject& sessionObject = runtime.ActiveScene().CreateObject("Session");
    sessionObject.AddComponent<ArCoreSession>(std::shared_ptr<SessionConfig>());
    RunUntil(1.5);
    TrackableHit hit;
    ASSERT_TRUE(Frame::Raycast(540, 960, PlaneWithinPolygon, hit));
    const Pose hitPose{glm::vec3(0.2f, 0.0f, 0.0f), hit.Pose.Rotation};
    Platform::Ref<Anchor> anchor = hit.Trackable.CreateAnchor(hitPose);
    ASSERT_TRUE(anchor);
    Platform::SceneObject& content = runtime.ActiveScene().CreateObject("Content");
    content.GetTransform().SetPosition({0.2f, 0.5f, 0.0f});
    content.SetParent(&anchor->GameObject(), true);

    RunUntil(3.05); // the floor moved to (0.5, 0.1, 0) and turned a quarter about y
    const glm::vec3 anchorPos = anchor->GetTransform().Position();
    EXPECT_NEAR(anchorPos.x, 0.5f, 1e-4f);
    EXPECT_NEAR(anchorPos.y, 0.1f, 1e-4f);
    EXPECT_NEAR(anchorPos.z, -0.2f, 1e-4f); // +x offset turned to -z
    const glm::vec3 contentPos = content.GetTransform().Position();
    EXPECT_NEAR(contentPos.y, 0.6f, 1e-4f);
    EXPECT_NEAR(contentPos.z, -0.2f, 1e-4f);

    // A stopped trackable gives no anchor.
    std::vector<DetectedPlane> planes;
    RunUntil(6.5);
    Session::GetTrackables(planes);
    EXPECT_FALSE(planes[1].CreateAnchor(planes[1].CenterPose()));
}

TEST_F(ArCoreScene, SessionComponentRestartsTheSessionWithItsConfiguration) {
    Platform::SceneObject& sessionObject = runtime.ActiveScene().CreateObject("Session");
    auto config = ConfigWithPoster();
    sessionObject.AddComponent<ArCoreSession>(config);
    RunUntil(2.5);
    std::vector<DetectedPlane> planes;
    Session::GetTrackables(planes);
    ASSERT_EQ(planes.size(), 3u);
    const DetectedPlane old = planes[0];

    ArCoreSession* session = sessionObject.GetComponent<ArCoreSession>();
    const auto remembered = session->SessionConfig();
    runtime.ActiveScene().DestroyImmediate(*session);
    EXPECT_EQ(Session::Status(), SessionStatus::None);
    EXPECT_EQ(old.GetTrackingState(), TrackingState::Stopped);
    sessionObject.AddComponent<ArCoreSession>(remembered);
    EXPECT_EQ(service.Configuration(), config);
    EXPECT_EQ(Session::Status(), SessionStatus::Initializing); // a fresh session
    Session::GetTrackables(planes);
    EXPECT_TRUE(planes.empty());
    RunUntil(Platform::FrameClock::Instance().Time() + 1.05); // the floor again, one second into the new session
    Session::GetTrackables(planes);
    EXPECT_EQ(planes.size(), 1u);
}

TEST_F(ArCoreScene, PlaneGeneratorMakesVisualsThatKeepTheirRendererState) {
    Platform::Scene& scene = runtime.ActiveScene();
    scene.CreateObject("Session").AddComponent<ArCoreSession>(std::shared_ptr<SessionConfig>());
    Platform::SceneObject& generatorObject = scene.CreateObject("Generator");
    auto& generator = generatorObject.AddComponent<PlaneGenerator>();
    Platform::SceneObject& planeTemplate = scene.CreateObject("Plane template", &generatorObject);
    planeTemplate.SetActive(false);
    generator.PlaneTemplate = planeTemplate.GetRef();

    RunUntil(1.3);
    auto visuals = generatorObject.GetComponentsInChildren<PlaneVisualizer>();
    ASSERT_EQ(visuals.size(), 1u);
    EXPECT_TRUE(visuals[0]->RendererVisible());
    EXPECT_EQ(visuals[0]->PlaneMesh().Indices.size(), 6u); // a square as two triangles

    // Frames while time stands still make no second visual for the same plane.
    Platform::FrameClock::Instance().SetTimeScale(0.0f);
    for (int i = 0; i < 3; ++i) {
        runtime.Tick(0.1f);
    }
    Platform::FrameClock::Instance().SetTimeScale(1.0f);
    EXPECT_EQ(generatorObject.GetComponentsInChildren<PlaneVisualizer>().size(), 1u);

    // Hidden from now on: the next planes' visuals start hidden and stay hidden, whatever their
    // planes do.
    generator.ShowNewPlanes = false;
    RunUntil(2.5);
    visuals = generatorObject.GetComponentsInChildren<PlaneVisualizer>();
    ASSERT_EQ(visuals.size(), 3u);
    EXPECT_TRUE(visuals[0]->RendererVisible());
    EXPECT_FALSE(visuals[1]->RendererVisible());
    EXPECT_FALSE(visuals[2]->RendererVisible());
    RunUntil(5.5);
    EXPECT_FALSE(visuals[2]->RendererVisible());
    // Visuals follow their planes while their updates are on.
    EXPECT_NEAR(visuals[0]->GetTransform().Position().x, 0.5f, 1e-4f);
    visuals[0]->SetEnabled(false);

    // The stopped table's visual goes away.
    RunUntil(6.5);
    EXPECT_EQ(generatorObject.GetComponentsInChildren<PlaneVisualizer>().size(), 2u);
}

// A room whose ground is there as the session starts and a shelf that comes half a second later.
const char* k_PlanesFromTheStart = R"({
    "camera": [{"time": 0, "position": [0, 2, -2], "lookAt": [0, 0, 0]}],
    "session": {"arcoreStatus": [{"time": 0, "status": "tracking"}]},
    "planes": [
      {"id": "ground", "type": "horizontalUpward", "pose": {"position": [0, 0, 0]},
       "polygon": [[-1, -1], [1, -1], [1, 1], [-1, 1]], "appear": 0},
      {"id": "shelf", "type": "horizontalUpward", "pose": {"position": [1, 1, 1]},
       "polygon": [[-0.2, -0.2], [0.2, -0.2], [0.2, 0.2], [-0.2, 0.2]], "appear": 0.5}]
})";

class ArCoreGenerator : public ArCoreScene {
protected:
    ArCoreGenerator() {
        service.SetEnvironment(
            std::make_shared<const Platform::Ar::Environment>(ParseEnvironmentText(k_PlanesFromTheStart, "planes.json")));
        generator = &generatorObject.AddComponent<PlaneGenerator>();
    }
    // The planes that have visuals, one entry per visual.
    std::vector<DetectedPlane> VisualPlanes() {
        std::vector<DetectedPlane> planes;
        for (PlaneVisualizer* v : generatorObject.GetComponentsInChildren<PlaneVisualizer>(true)) {
            planes.push_back(v->Plane());
        }
        return planes;
    }
    std::vector<DetectedPlane> SessionPlanes() {
        std::vector<DetectedPlane> planes;
        Session::GetTrackables(planes);
        return planes;
    }

    Platform::SceneObject& sessionObject = runtime.ActiveScene().CreateObject("Session");
    Platform::SceneObject& generatorObject = runtime.ActiveScene().CreateObject("Generator");
    PlaneGenerator* generator = nullptr;
};

TEST_F(ArCoreGenerator, PlanesFoundAsTheSessionStartsGetOneVisualEach) {
    // The session starts between two frames of the generator: its first planes are reported in a
    // service frame that the generator never queries.
    runtime.Tick(0.1f);
    sessionObject.AddComponent<ArCoreSession>(std::shared_ptr<SessionConfig>());
    ASSERT_EQ(SessionPlanes().size(), 1u);
    runtime.Tick(0.0f);
    EXPECT_EQ(VisualPlanes(), SessionPlanes());

    // Many frames, some with time standing still, never make a second visual.
    for (int i = 0; i < 30; ++i) {
        runtime.Tick(i % 3 == 0 ? 0.0f : 0.05f);
    }
    ASSERT_EQ(SessionPlanes().size(), 2u);
    EXPECT_EQ(VisualPlanes(), SessionPlanes());
}

TEST_F(ArCoreGenerator, DisabledGeneratorCatchesUpWithPlanesFoundMeanwhile) {
    sessionObject.AddComponent<ArCoreSession>(std::shared_ptr<SessionConfig>());
    runtime.Tick(0.1f);
    generator->ShowNewPlanes = false;
    generator->SetEnabled(false);
    RunUntil(1.0); // the shelf comes while nobody looks
    EXPECT_EQ(VisualPlanes().size(), 1u);
    generator->SetEnabled(true);
    runtime.Tick(0.1f);
    const auto visuals = generatorObject.GetComponentsInChildren<PlaneVisualizer>();
    ASSERT_EQ(visuals.size(), 2u);
    EXPECT_EQ(visuals[1]->Plane(), SessionPlanes()[1]);
    EXPECT_FALSE(visuals[1]->RendererVisible());
}

// A restarted session finds its planes again as new trackables: each gets one fresh visual, and
// the old session's visuals go, even those whose updates were switched off (hidden planes).
TEST_F(ArCoreGenerator, RestartedSessionReplacesTheOldVisuals) {
    sessionObject.AddComponent<ArCoreSession>(std::shared_ptr<SessionConfig>());
    RunUntil(1.0);
    ASSERT_EQ(VisualPlanes().size(), 2u);
    generator->ShowNewPlanes = false;
    for (PlaneVisualizer* v : generatorObject.GetComponentsInChildren<PlaneVisualizer>()) {
        v->SetEnabled(false);
        v->SetRendererVisible(false);
    }

    Platform::Scene& scene = runtime.ActiveScene();
    scene.DestroyImmediate(*sessionObject.GetComponent<ArCoreSession>());
    sessionObject.AddComponent<ArCoreSession>(std::shared_ptr<SessionConfig>());
    runtime.Tick(0.1f);
    const std::vector<DetectedPlane> planes = SessionPlanes();
    ASSERT_EQ(planes.size(), 1u); // the ground again, at once
    EXPECT_EQ(VisualPlanes(), planes);
    EXPECT_FALSE(generatorObject.GetComponentInChildren<PlaneVisualizer>()->RendererVisible());

    RunUntil(Platform::FrameClock::Instance().Time() + 1.0);
    EXPECT_EQ(VisualPlanes(), SessionPlanes());
    EXPECT_EQ(VisualPlanes().size(), 2u);
}

TEST_F(ArCoreScene, TrackedCameraAndPointCloudFollowTheService) {
    Platform::Scene& scene = runtime.ActiveScene();
    scene.CreateObject("Session").AddComponent<ArCoreSession>(std::shared_ptr<SessionConfig>());
    Platform::SceneObject& camera = scene.CreateObject("First Person Camera");
    camera.AddComponent<TrackedCamera>();
    auto& cloud = scene.CreateObject("Point cloud").AddComponent<PointCloudVisualizer>();
    EXPECT_EQ(camera.GetTransform().Position(), glm::vec3(0, 2, -2)); // placed as it comes alive
    RunUntil(0.65);
    EXPECT_NEAR(glm::length(camera.GetTransform().Forward() - glm::normalize(glm::vec3(0, -2, 2))), 0.0f, 1e-4f);
    ASSERT_EQ(cloud.Points().size(), 1u);
    EXPECT_EQ(cloud.PointMesh().Positions.size(), 1u);
    EXPECT_TRUE(cloud.RendererVisible());
    cloud.SetRendererVisible(false);
    EXPECT_FALSE(cloud.GameObject().GetComponent<Platform::MeshRenderer>()->Enabled());
}

// The default room as the trackers meet it: a tap at the screen's centre finds the floor once
// it is tracked, from above; the poster is found once the camera has turned to the wall.
TEST(ArCoreDefaultRoom, CentreTapFindsTheFloorAndThePosterComesLater) {
    Platform::FrameClock::Instance().Reset();
    Platform::Screen::Reset();
    SimulatedService service(std::make_shared<const Platform::Ar::Environment>(
        Platform::Ar::LoadEnvironment(ORVANTO_SOURCE_DIR "/resources/ar/room.environment.json")));
    Service::SetCurrent(&service);
    service.SetManualTime(0.0);
    service.StartSession(ConfigWithPoster());
    TrackableHit hit;
    service.SetManualTime(0.8);
    EXPECT_EQ(Session::Status(), SessionStatus::Tracking);
    EXPECT_FALSE(Frame::Raycast(540, 960, PlaneWithinPolygon, hit));
    service.SetManualTime(1.5);
    ASSERT_TRUE(Frame::Raycast(540, 960, PlaneWithinPolygon, hit));
    ASSERT_TRUE(hit.Trackable.IsDetectedPlane());
    EXPECT_GT(glm::dot(Frame::CameraPose().Position - hit.Pose.Position, hit.Pose.Up()), 0.0f);
    std::vector<AugmentedImage> images;
    Session::GetTrackables(images);
    EXPECT_TRUE(images.empty());
    service.SetManualTime(8.0);
    Session::GetTrackables(images);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].TrackingMethod(), AugmentedImageTrackingMethod::FullTracking);
    Service::SetCurrent(nullptr);
}

TEST(ArCoreNoService, EverythingIsEmpty) {
    Service::SetCurrent(nullptr);
    EXPECT_EQ(Session::Status(), SessionStatus::None);
    std::vector<DetectedPlane> planes(3);
    Session::GetTrackables(planes);
    EXPECT_TRUE(planes.empty());
    TrackableHit hit;
    EXPECT_FALSE(Frame::Raycast(1, 1, PlaneWithinPolygon, hit));
    EXPECT_FALSE(Trackable().CreateAnchor({}));
}

} // namespace
