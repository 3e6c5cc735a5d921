/*
 * Casts rays into a small hand-written room and compares what they meet, then samples the
 * simulated camera to check its path and its pixel rays. Room() parses its JSON afresh on each
 * call, so no state passes between tests. The hit cases form a table: a HitCase holds one ray, its
 * filter mask, a session time and the expected hits, and one parameterised body runs them all. The
 * remaining tests call the world directly and compare vectors through ExpectVec.
 */
#include "platform/ar/sim_world.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Platform::Ar;

// A floor whose polygon is only the lower-left half of its 2 x 2 bounds, a table above and to the
// side of it, a wall ahead, a plane whose tracking is paused, and two feature points.
std::shared_ptr<const Environment> Room() {
    // Polygon corners are x and z offsets in the plane's own pose. The floor's triangle therefore
    // covers x + z <= 0: (-0.5, -0.5) is inside, while (0.5, 0.5) is outside it yet within the
    // bounds. The wall's -90 degrees about x turn its up axis to -z, so it stands at z = 3 and
    // spans heights 0 to 3.
    return std::make_shared<const Environment>(ParseEnvironmentText(R"({
        "camera": [{"time": 0, "position": [0, 0, 0], "rotation": [0, 0, 0], "fieldOfView": 90},
                   {"time": 2, "position": [2, 0, 0], "rotation": [0, 90, 0]}],
        "planes": [
          {"id": "floor", "type": "horizontalUpward", "pose": {"position": [0, 0, 0]},
           "polygon": [[-1, -1], [1, -1], [-1, 1]]},
          {"id": "table", "type": "horizontalUpward", "pose": {"position": [2, 0.8, 0]},
           "polygon": [[-0.3, -0.3], [0.3, -0.3], [0.3, 0.3], [-0.3, 0.3]]},
          {"id": "wall", "type": "vertical", "pose": {"position": [0, 1.5, 3], "rotation": [-90, 0, 0]},
           "polygon": [[-2, -1.5], [2, -1.5], [2, 1.5], [-2, 1.5]]},
          {"id": "paused", "type": "horizontalUpward", "pose": {"position": [0, -1, 0]},
           "polygon": [[-9, -9], [9, -9], [9, 9], [-9, 9]],
           "tracking": [{"time": 0, "state": "paused"}]},
          {"id": "late", "type": "horizontalUpward", "pose": {"position": [0, 3, 0]},
           "polygon": [[-9, -9], [9, -9], [9, 9], [-9, 9]], "appear": 10,
           "refinements": [{"time": 20, "pose": {"position": [0, 4, 0]}}]}],
        "featurePoints": [{"position": [5, 1, 5], "normal": [0, 0, -2]}, {"position": [5, 1, 6]}]
    })",
                                                                    "room.json"));
}

struct Expected {
    const char* Target; // plane id, or "point0" / "point1"
    // Compared for equality, so it is the one flag a hit is reported with, even when the mask held
    // several.
    unsigned Kind;
};

struct HitCase {
    const char* Name;
    glm::vec3 Origin;
    // Need not have unit length: the test normalises it before the cast.
    glm::vec3 Direction;
    unsigned Mask;
    std::vector<Expected> Hits;
    // At 1.0 the paused plane is already paused, and the late plane, which appears at 10, is not
    // there yet.
    double SessionTime = 1.0;
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.Name; }

class ArHitTest : public testing::TestWithParam<HitCase> {};

const glm::vec3 k_Down(0, -1, 0);
constexpr unsigned k_Polygon = k_HitPlaneWithinPolygon, k_Bounds = k_HitPlaneWithinBounds, k_Infinity = k_HitPlaneWithinInfinity,
                   k_Point = k_HitFeaturePoint, k_Normal = k_HitFeaturePointWithNormal;

TEST_P(ArHitTest, FindsWhatTheRayMeetsNearestFirst) {
    const HitCase& c = GetParam();
    SimWorld world(Room());
    std::vector<WorldHit> hits{WorldHit{}}; // refilled, not appended to
    world.Raycast({c.Origin, glm::normalize(c.Direction)}, c.SessionTime, c.Mask, hits);
    // Has to stop the test on a mismatch, because the loop indexes both lists with one counter.
    ASSERT_EQ(hits.size(), c.Hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        // Index counts planes or feature points depending on IsPlane, so it is turned into a name
        // before comparing.
        const std::string target =
            hits[i].IsPlane ? world.Env().Planes[hits[i].Index].Id : "point" + std::to_string(hits[i].Index);
        EXPECT_EQ(target, c.Hits[i].Target) << "hit " << i;
        EXPECT_EQ(hits[i].Kind, c.Hits[i].Kind) << "hit " << i;
        if (i > 0) {
            EXPECT_LE(hits[i - 1].Distance, hits[i].Distance);
        }
    }
}

// A plane is reported with the tightest requested flag that fits. In NearestFirst the ray meets
// the table inside its polygon after 1.2 units, then the floor after 2, where x = 2 is outside the
// bounds and only infinity fits. The last three cases vary the time: the late plane is absent at
// 5, lies at height 3 under the origin at 3.5 at time 12, and at 21 has moved to height 4, behind
// the ray. Names become test names, so they must be unique and use only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArHitTest,
    testing::Values(
        HitCase{"InsidePolygon", {-0.5f, 1, -0.5f}, k_Down, k_Polygon, {{"floor", k_Polygon}}},
        HitCase{"OutsidePolygonMissesPolygonFilter", {0.5f, 1, 0.5f}, k_Down, k_Polygon, {}},
        HitCase{"OutsidePolygonWithinBounds", {0.5f, 1, 0.5f}, k_Down, k_Polygon | k_Bounds, {{"floor", k_Bounds}}},
        HitCase{"OutsideBoundsMisses", {1.5f, 1, 1.5f}, k_Down, k_Polygon | k_Bounds, {}},
        // Within infinity every tracked plane counts, the table's as well as the floor's.
        HitCase{
            "OutsideBoundsWithinInfinity", {1.5f, 1, 1.5f}, k_Down, k_Infinity, {{"table", k_Infinity}, {"floor", k_Infinity}}},
        HitCase{"BackOfPlaneIsReported", {-0.5f, -0.5f, -0.5f}, {0, 1, 0}, k_Polygon, {{"floor", k_Polygon}}},
        HitCase{"PausedPlaneAndPlaneBehindNotHit", {-0.5f, -0.5f, -0.5f}, k_Down, k_Infinity, {}},
        HitCase{"NearestFirst", {2, 2, 0}, k_Down, k_Polygon | k_Infinity, {{"table", k_Polygon}, {"floor", k_Infinity}}},
        HitCase{"WallAhead", {0, 1, 0}, {0, 0, 1}, k_Polygon, {{"wall", k_Polygon}}},
        HitCase{"FeaturePointWithNormal", {5, 2, 5}, k_Down, k_Polygon | k_Normal, {{"point0", k_Normal}}},
        HitCase{"PointWithoutNormalNeedsPlainFlag", {5, 2, 6}, k_Down, k_Polygon | k_Normal, {}},
        HitCase{"PointWithoutNormal", {5, 2, 6}, k_Down, k_Point, {{"point1", k_Point}}},
        HitCase{"NormalPointByPlainFlag", {5, 2, 5}, k_Down, k_Point, {{"point0", k_Point}}},
        HitCase{"PointOffTheRayMissed", {5.2f, 2, 5}, k_Down, k_Point | k_Normal, {}},
        HitCase{"NothingHit", {0, 1, 0}, {0, 1, 0}, 31, {}}, HitCase{"ParallelToPlanes", {0, 0.5f, 0}, {1, 0, 0}, k_Infinity, {}},
        HitCase{"PlaneNotYetDetected", {0, 3.5f, 0}, {0, -1, 0}, k_Infinity, {{"table", k_Infinity}, {"floor", k_Infinity}}, 5.0},
        HitCase{"PlaneDetected",
                {0, 3.5f, 0},
                {0, -1, 0},
                k_Infinity,
                {{"late", k_Infinity}, {"table", k_Infinity}, {"floor", k_Infinity}},
                12.0},
        HitCase{"PlaneRefinedAwayFromRay",
                {0, 3.5f, 0},
                {0, -1, 0},
                k_Infinity,
                {{"table", k_Infinity}, {"floor", k_Infinity}},
                21.0}),
    [](const testing::TestParamInfo<HitCase>& info) { return std::string(info.param.Name); });

// The tolerance applies to each component, not to the length of the difference.
void ExpectVec(glm::vec3 a, glm::vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(ArHitTest, HitPosesLieOnTheSurfaceWithUpAlongTheNormal) {
    SimWorld world(Room());
    std::vector<WorldHit> hits;
    world.Raycast({{0, 1, 0}, {0, 0, 1}}, 1.0, k_Polygon, hits);
    ASSERT_EQ(hits.size(), 1u);
    ExpectVec(hits[0].Pose.Position, {0, 1, 3});
    ExpectVec(hits[0].Pose.Up(), {0, 0, -1}); // the wall faces into the room
    EXPECT_NEAR(hits[0].Distance, 3.0f, 1e-4f);

    // The room gives this point the normal (0, 0, -2), but the expected up axis has length 1, so
    // the length of a given normal must not reach the pose.
    world.Raycast({{5, 2, 5}, k_Down}, 1.0, k_Normal, hits);
    ASSERT_EQ(hits.size(), 1u);
    ExpectVec(hits[0].Pose.Position, {5, 1, 5});
    ExpectVec(hits[0].Pose.Up(), {0, 0, -1});
}

TEST(ArCamera, PathInterpolatesAndRaysGoThroughThePixel) {
    SimWorld world(Room());
    // Halfway between the keys at 0 and 2 the camera has moved one unit and turned 45 of the 90
    // degrees.
    const CameraState mid = world.CameraAt(1.0);
    ExpectVec(mid.Pose.Position, {1, 0, 0});
    ExpectVec(mid.Pose.Forward(), {std::sqrt(0.5f), 0, std::sqrt(0.5f)});
    // Times outside the path hold the nearest end pose; nothing is extrapolated.
    ExpectVec(world.CameraAt(-1.0).Pose.Position, {0, 0, 0});
    ExpectVec(world.CameraAt(9.0).Pose.Position, {2, 0, 0});

    // 90 degrees vertical on a 2:1 screen: the right edge is two units right per unit ahead.
    const CameraState start = world.CameraAt(0.0);
    const glm::vec2 screen(200, 100);
    ExpectVec(ScreenPointToRay(start, {100, 50}, screen).Direction, {0, 0, 1});
    ExpectVec(ScreenPointToRay(start, {200, 50}, screen).Direction, glm::normalize(glm::vec3(2, 0, 1)));
    // Pixel (0, 0) is the lower left corner and y grows upwards, so this ray goes left and down.
    ExpectVec(ScreenPointToRay(start, {0, 0}, screen).Direction, glm::normalize(glm::vec3(-2, -1, 1)));
    ExpectVec(ScreenPointToRay(start, {100, 100}, screen).Direction, glm::normalize(glm::vec3(0, 1, 1)));
    // Turned a quarter to the right (+z towards +x), the screen's right edge points to -z.
    const CameraState end = world.CameraAt(2.0);
    // In camera space the ray is (2, 0, 1). The turn takes +z to +x and +x to -z, which gives (1,
    // 0, -2).
    ExpectVec(ScreenPointToRay(end, {200, 50}, screen).Direction, glm::normalize(glm::vec3(1, 0, -2)));
    ExpectVec(ViewportPointToRay(end, {0.5f, 0.5f}, 2.0f).Origin, {2, 0, 0});
}

TEST(ArCamera, LookAtPointsTheCameraAtTheTarget) {
    const auto env = ParseEnvironmentText(
        R"({"camera": [{"time": 0, "position": [0, 1, 0], "lookAt": [0, 0, 1]}, {"time": 1, "position": [0, 5, 0], "lookAt": [0, 0, 0]}]})",
        "m.json");
    SimWorld world(std::make_shared<const Environment>(env));
    ExpectVec(world.CameraAt(0).Pose.Forward(), glm::normalize(glm::vec3(0, -1, 1)));
    ExpectVec(world.CameraAt(0).Pose.Right(), {1, 0, 0});
    // The view direction is parallel to world up here, so their cross product has no length and
    // cannot supply the right axis.
    ExpectVec(world.CameraAt(1).Pose.Forward(), {0, -1, 0}); // straight down still gives a rotation
}

} // namespace
