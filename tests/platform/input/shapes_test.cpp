/*
 * Checks the pure geometry of rays, spheres and turned boxes with hand-computed values, without a
 * scene or runtime. Tables of named cases feed two parameterised tests, one for rays against boxes
 * and one for box overlap; the sphere tests are written out one by one. Touching shapes count as
 * overlapping, and a ray that starts inside a shape does not hit it. Many cases come in pairs just
 * either side of a limit, so changing one number can empty a case of its meaning.
 */
#include "platform/input/shapes.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Platform {
namespace {

// glm takes the angle in radians, while the cases are written in degrees.
glm::quat AboutY(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }

struct RayBoxCase {
    std::string Name;
    Ray TheRay;
    // Written as centre, rotation and half extents, so {1, 1, 1} is a box 2 wide. The quaternion
    // has w first: {1, 0, 0, 0} means not turned.
    OrientedBox Box;
    float MaxDistance;
    // Empty when the ray must miss; Normal can then be left out, as it is not compared.
    std::optional<float> Distance;
    glm::vec3 Normal{0.0f};
};

class RayBox : public ::testing::TestWithParam<RayBoxCase> {};

TEST_P(RayBox, HitsAtTheExpectedDistanceAndFace) {
    const auto& c = GetParam();
    auto hit = Shapes::Raycast(c.TheRay, c.Box, c.MaxDistance);
    ASSERT_EQ(hit.has_value(), c.Distance.has_value());
    // Both sides are empty here, so there is nothing to dereference and the miss has passed.
    if (!hit) return;
    EXPECT_NEAR(hit->Distance, *c.Distance, 1e-4f);
    // The point is checked against the ray at the expected distance, so a right distance with a
    // wrong point still fails.
    EXPECT_NEAR(glm::length(hit->Point - c.TheRay.GetPoint(*c.Distance)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(hit->Normal - c.Normal), 0.0f, 1e-4f);
}

// Far beyond the distances in the table, so that only TooFar is decided by the limit.
const float k_Far = 1000.0f;

// Front starts at z = -5 and meets the face at z = -1, giving 4; TooFar allows only 3.9 for the
// same ray. In RotatedFace, x = 0.1 puts the face at z = 0.1 - 1.414, so the distance is about
// 3.69. The turned corner reaches x = 1.414, which is why 1.3 hits and 1.5 misses. Rays along one
// axis have zeros in the other two components, where a division per axis needs care.
// FlatFloorFromAbove has a half height of 0 and must still be hit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RayBox,
    ::testing::Values(
        RayBoxCase{"Front", Ray({0, 0, -5}, {0, 0, 1}), {{0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, k_Far, 4.0f, {0, 0, -1}},
        RayBoxCase{"Behind", Ray({0, 0, 5}, {0, 0, 1}), {{0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, k_Far, std::nullopt},
        RayBoxCase{"Beside", Ray({1.5f, 0, -5}, {0, 0, 1}), {{0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, k_Far, std::nullopt},
        RayBoxCase{"TooFar", Ray({0, 0, -5}, {0, 0, 1}), {{0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, 3.9f, std::nullopt},
        RayBoxCase{"StartsInside", Ray({0, 0, 0}, {0, 0, 1}), {{0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, k_Far, std::nullopt},
        // Turned 45 degrees about y: the face with normal (1, 0, -1)/sqrt(2) lies on x - z = sqrt(2).
        RayBoxCase{"RotatedFace",
                   Ray({0.1f, 0, -5}, {0, 0, 1}),
                   {{0, 0, 0}, AboutY(45), {1, 1, 1}},
                   k_Far,
                   5.0f - std::sqrt(2.0f) + 0.1f,
                   glm::normalize(glm::vec3(1, 0, -1))},
        RayBoxCase{"RotatedNearCorner",
                   Ray({1.3f, 0, -5}, {0, 0, 1}),
                   {{0, 0, 0}, AboutY(45), {1, 1, 1}},
                   k_Far,
                   5.0f - std::sqrt(2.0f) + 1.3f,
                   glm::normalize(glm::vec3(1, 0, -1))},
        RayBoxCase{"RotatedMisses", Ray({1.5f, 0, -5}, {0, 0, 1}), {{0, 0, 0}, AboutY(45), {1, 1, 1}}, k_Far, std::nullopt},
        RayBoxCase{
            "ParallelInsideSlab", Ray({0, 0.5f, -5}, {0, 0, 1}), {{0, 0, 0}, {1, 0, 0, 0}, {2, 1, 1}}, k_Far, 4.0f, {0, 0, -1}},
        RayBoxCase{
            "FlatFloorFromAbove", Ray({0.2f, 3, 0}, {0, -1, 0}), {{0, 0, 0}, {1, 0, 0, 0}, {5, 0, 5}}, k_Far, 3.0f, {0, 1, 0}},
        RayBoxCase{"SideFace", Ray({-5, 0, 0.5f}, {1, 0, 0}), {{0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, k_Far, 4.0f, {-1, 0, 0}}),
    [](const auto& info) { return info.param.Name; });

// The centre is 10 away and the radius 2, so the near surface is at 8 and its normal points back
// at the ray's start.
TEST(RaySphere, HitsTheNearSurfaceAndIgnoresSpheresBehindOrAround) {
    const Sphere sphere{{0, 0, 10}, 2.0f};
    auto hit = Shapes::Raycast(Ray({0, 0, 0}, {0, 0, 1}), sphere, 1000.0f);
    ASSERT_TRUE(hit);
    EXPECT_FLOAT_EQ(hit->Distance, 8.0f);
    EXPECT_NEAR(glm::length(hit->Normal - glm::vec3(0, 0, -1)), 0.0f, 1e-5f);

    EXPECT_FALSE(Shapes::Raycast(Ray({0, 0, 0}, {0, 0, -1}), sphere, 1000.0f)) << "behind";
    EXPECT_FALSE(Shapes::Raycast(Ray({0, 2.01f, 0}, {0, 0, 1}), sphere, 1000.0f)) << "passes above";
    // The sphere covers z = 8 to 12 on this line, so a start at 9 is inside.
    EXPECT_FALSE(Shapes::Raycast(Ray({0, 0, 9}, {0, 0, 1}), sphere, 1000.0f)) << "starts inside";
    EXPECT_FALSE(Shapes::Raycast(Ray({0, 0, 0}, {0, 0, 1}), sphere, 7.9f)) << "beyond max distance";
}

struct OverlapCase {
    std::string Name;
    OrientedBox A;
    OrientedBox B;
    bool Overlaps;
};

class BoxOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(BoxOverlap, MatchesTheSeparatingAxes) {
    const auto& c = GetParam();
    EXPECT_EQ(Shapes::Overlap(c.A, c.B), c.Overlaps);
    // The two boxes take different parts in the calculation, so the swapped call can expose an
    // axis tested for one of them only.
    EXPECT_EQ(Shapes::Overlap(c.B, c.A), c.Overlaps) << "symmetric";
}

// RotatedDiagonalGap has its centres 2.12 apart along the face normal, more than the half extents
// of 1 + 1. RotatedCornerIn and RotatedCornerOut place a flat face at x = 1.3 and 1.5 around the
// turned corner at 1.414. In TurnedAboutDifferentAxes the centres are 2.83 apart along the first
// box's normal (0, 1, 1)/sqrt(2), while the boxes reach 1 and 1.71 along it, so they stay apart by
// about 0.12.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxOverlap,
    ::testing::Values(
        OverlapCase{"Apart", {{0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, {{3, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, false},
        OverlapCase{"Touching", {{0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, {{2, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, true},
        OverlapCase{"Inside", {{0, 0, 0}, {1, 0, 0, 0}, {5, 5, 5}}, {{1, 1, 1}, {1, 0, 0, 0}, {0.1f, 0.1f, 0.1f}}, true},
        // Both turned 45 degrees about y and set side by side diagonally: the bounding boxes
        // overlap, the boxes do not (separated along the faces' normal).
        OverlapCase{"RotatedDiagonalGap", {{0, 0, 0}, AboutY(45), {1, 1, 1}}, {{1.5f, 0, 1.5f}, AboutY(45), {1, 1, 1}}, false},
        OverlapCase{"RotatedCornerIn", {{0, 0, 0}, AboutY(45), {1, 1, 1}}, {{2.3f, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, true},
        OverlapCase{"RotatedCornerOut", {{0, 0, 0}, AboutY(45), {1, 1, 1}}, {{2.5f, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}, false},
        OverlapCase{"TurnedAboutDifferentAxes",
                    {{0, 0, 0}, glm::angleAxis(glm::radians(45.0f), glm::vec3(1, 0, 0)), {1, 1, 1}},
                    {{0, 2.0f, 2.0f}, glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)), {1, 1, 1}},
                    false}),
    [](const auto& info) { return info.param.Name; });

TEST(SphereOverlap, AgainstSpheresAndTurnedBoxes) {
    // The distance equals the sum of the radii, so this is contact without depth and must count.
    EXPECT_TRUE(Shapes::Overlap(Sphere{{0, 0, 0}, 1}, Sphere{{2, 0, 0}, 1}));
    EXPECT_FALSE(Shapes::Overlap(Sphere{{0, 0, 0}, 1}, Sphere{{2.01f, 0, 0}, 1}));

    const OrientedBox turned{{0, 0, 0}, AboutY(45), {1, 1, 1}};
    // The turned box reaches sqrt(2) along x (its corner).
    EXPECT_TRUE(Shapes::Overlap(Sphere{{1.9f, 0, 0}, 0.5f}, turned));
    // The sphere's nearest point is at x = 1.5, past the corner at 1.414; the call before it
    // reached 1.4.
    EXPECT_FALSE(Shapes::Overlap(Sphere{{2.0f, 0, 0}, 0.5f}, turned));
    // Near the corner of an axis-aligned box the sphere misses although the box's bounds are close.
    const OrientedBox aligned{{0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}};
    // The distance to the corner (1, 1) is 0.4 * sqrt(2) = 0.57, more than the radius of 0.5,
    // though each axis alone is within reach.
    EXPECT_FALSE(Shapes::Overlap(Sphere{{1.4f, 1.4f, 0}, 0.5f}, aligned));
    // Here the corner is 0.42 away. The box comes first, which also covers the other order of
    // arguments.
    EXPECT_TRUE(Shapes::Overlap(aligned, Sphere{{1.3f, 1.3f, 0}, 0.5f}));
}

} // namespace
} // namespace Platform
