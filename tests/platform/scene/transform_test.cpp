/*
 * Checks the sign and order of rotations, the conversion between world and local values when an
 * object changes parent, and the turning helpers of Transform, against directions and positions
 * worked out by hand. Unrotated objects look along +z with +y up. The vector and rotation
 * comparisons go through Near and SameTurn, which allow for rounding and report the differing
 * values.
 */
#include "platform/scene/transform.h"

#include "platform/scene/scene.h"

#include <glm/gtc/epsilon.hpp>
#include <gtest/gtest.h>

#include <ostream>

namespace Platform {
namespace {

// An absolute tolerance per component, which suits the small coordinates used here.
constexpr float k_Eps = 1e-4f;

::testing::AssertionResult Near(const glm::vec3& a, const glm::vec3& b) {
    if (glm::all(glm::epsilonEqual(a, b, k_Eps))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", "
                                         << b.z << ")";
}

// Same rotation (q and -q are the same turn).
::testing::AssertionResult SameTurn(const glm::quat& a, const glm::quat& b) {
    // For unit quaternions the dot product is the cosine of half the angle between the turns, and
    // the absolute value makes q and -q equal. The limit lets through a difference of about half a
    // degree.
    if (std::abs(glm::dot(a, b)) > 1.0f - 1e-5f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rotations differ, dot " << glm::dot(a, b);
}

TEST(TransformConventions, PositiveTurnAboutYTakesForwardTowardsRight) {
    struct Row {
        glm::vec3 Euler;
        glm::vec3 Forward;
        glm::vec3 Up;
    };
    // The last row fixes the order: pitch is applied before yaw. Forward goes from +z to -y and
    // yaw leaves it there, while up goes from +y to +z and then to +x. The opposite order would
    // leave forward at +x.
    const Row rows[] = {
        {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},   {{0, -90, 0}, {-1, 0, 0}, {0, 1, 0}},
        {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}}, // pitching down by +x
        {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}}, // roll: up leans to -x
        {{90, 90, 0}, {0, -1, 0}, {1, 0, 0}},
    };
    Scene scene;
    Transform& t = scene.CreateObject("o").GetTransform();
    for (const Row& row : rows) {
        t.SetEulerAngles(row.Euler);
        EXPECT_TRUE(Near(t.Forward(), row.Forward)) << row.Euler.x << "," << row.Euler.y << "," << row.Euler.z;
        EXPECT_TRUE(Near(t.Up(), row.Up)) << row.Euler.x << "," << row.Euler.y << "," << row.Euler.z;
        // Compared as turns because at a pitch of 90 degrees different angle triples describe the
        // same rotation, so the angles read back may differ from those set.
        EXPECT_TRUE(SameTurn(Transform::Euler(t.EulerAngles()), t.Rotation()));
    }
    t.SetEulerAngles({10, 200, 30});
    // Away from that pitch the same angles must come back, with 200 staying 200 and not turning
    // into -160.
    EXPECT_TRUE(Near(t.EulerAngles(), {10, 200, 30}));
}

struct ReparentCase {
    std::string Name;
    glm::vec3 ParentPosition;
    glm::vec3 ParentEuler;
    glm::vec3 ParentScale;
    glm::vec3 ChildPosition;
    glm::vec3 ChildEuler;
    friend void PrintTo(const ReparentCase& c, std::ostream* os) { *os << c.Name; }
};

class Reparenting : public ::testing::TestWithParam<ReparentCase> {};

TEST_P(Reparenting, KeepsWorldPositionAndRotationBothWays) {
    const ReparentCase& c = GetParam();
    Scene scene;
    SceneObject& grand = scene.CreateObject("grand");
    // A moved and turned grandparent makes the parent's local values differ from its world values,
    // so mixing up the two shows in the results.
    grand.GetTransform().SetPosition({0, 1, 0});
    grand.GetTransform().SetEulerAngles({0, 30, 0});
    SceneObject& parent = scene.CreateObject("parent", &grand);
    parent.GetTransform().SetPosition(c.ParentPosition);
    parent.GetTransform().SetEulerAngles(c.ParentEuler);
    parent.GetTransform().SetLocalScale(c.ParentScale);
    SceneObject& child = scene.CreateObject("child");
    Transform& t = child.GetTransform();
    t.SetPosition(c.ChildPosition);
    t.SetEulerAngles(c.ChildEuler);
    // World values are taken before the first move; both directions of reparenting are measured
    // against them.
    const glm::vec3 position = t.Position();
    const glm::quat rotation = t.Rotation();

    ASSERT_TRUE(child.SetParent(&parent));
    EXPECT_TRUE(Near(t.Position(), position));
    EXPECT_TRUE(SameTurn(t.Rotation(), rotation));
    // Cross-checks the new local position: sent through the parent's transform, it must land on
    // the old world position.
    EXPECT_TRUE(Near(parent.GetTransform().TransformPoint(t.LocalPosition()), position));
    // With uneven scale and a relative rotation the result contains shear, which three scale
    // factors cannot express. Under a uniform scale of 2 the child's local scale has to become 0.5
    // to keep the world scale at 1.
    if (c.ParentScale.x == c.ParentScale.y && c.ParentScale.y == c.ParentScale.z) {
        EXPECT_TRUE(Near(t.LossyScale(), {1, 1, 1}));
    }

    ASSERT_TRUE(child.SetParent(nullptr));
    EXPECT_TRUE(Near(t.Position(), position));
    EXPECT_TRUE(SameTurn(t.Rotation(), rotation));
    // Without a parent, local and world position are the same.
    EXPECT_TRUE(Near(t.LocalPosition(), position));

    // Without keepWorld the local values stay and the world ones follow the parent.
    glm::vec3 local = t.LocalPosition();
    ASSERT_TRUE(child.SetParent(&parent, false));
    EXPECT_TRUE(Near(t.LocalPosition(), local));
    EXPECT_TRUE(Near(t.Position(), parent.GetTransform().TransformPoint(local)));
}

// In "ScaledUniformly" a child at x = 3 under a parent scaled by 2 at the origin gets the local x
// of 1.5.
INSTANTIATE_TEST_SUITE_P(
    Table, Reparenting,
    ::testing::Values(ReparentCase{"Identity", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}, {0, 0, 0}},
                      ReparentCase{"Moved", {4, 0, -2}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}, {0, 45, 0}},
                      ReparentCase{"RotatedAboutY", {1, 0, 0}, {0, 90, 0}, {1, 1, 1}, {0, 0, 5}, {0, 10, 0}},
                      ReparentCase{"RotatedOnAllAxes", {1, 2, 3}, {30, 60, 90}, {1, 1, 1}, {-2, 1, 4}, {15, 25, 35}},
                      ReparentCase{"ScaledUniformly", {0, 0, 0}, {0, 0, 0}, {2, 2, 2}, {3, 0, 0}, {0, 0, 0}},
                      ReparentCase{"RotatedAndScaled", {2, 0, 1}, {0, 45, 0}, {3, 3, 3}, {1, 1, 1}, {0, 90, 0}},
                      ReparentCase{"ScaledUnevenly", {0, 0, 0}, {0, 30, 0}, {1, 2, 4}, {1, 1, 1}, {0, 0, 0}}),
    [](const auto& info) { return info.param.Name; });

TEST(TransformMotion, RotateAboutOwnYAndLookAt) {
    Scene scene;
    SceneObject& parent = scene.CreateObject("parent");
    // The parent's turn keeps local and world axes apart, so a helper that used the wrong space
    // would give other directions.
    parent.GetTransform().SetEulerAngles({0, 90, 0});
    SceneObject& o = scene.CreateObject("o", &parent);
    Transform& t = o.GetTransform();
    t.SetEulerAngles({90, 0, 0}); // world: looking down, own up along +z

    t.Rotate({0, 90, 0}); // about the own y (world +z): forward turns from -y to +x
    EXPECT_TRUE(Near(t.Forward(), {1, 0, 0}));
    EXPECT_TRUE(Near(t.Up(), {0, 0, 1}));
    // Forward is +x here, and a quarter turn about world z takes it to +y. About the object's own
    // z, which is its forward axis, it would not move.
    t.Rotate({0, 0, 1}, 90.0f, Space::World);
    EXPECT_TRUE(Near(t.Forward(), {0, 1, 0}));

    t.SetPosition({1, 1, 1});
    t.LookAt({1, 1, 5});
    EXPECT_TRUE(Near(t.Forward(), {0, 0, 1}));
    EXPECT_TRUE(Near(t.Up(), {0, 1, 0}));
    t.LookAt({4, 1, 1}, {0, 0, 1});
    EXPECT_TRUE(Near(t.Forward(), {1, 0, 0}));
    EXPECT_TRUE(Near(t.Up(), {0, 0, 1}));
    // Direction and default up vector are parallel, so their cross product is zero and cannot
    // supply a sideways axis. The length check below also catches a rotation made of NaN values.
    t.LookAt({1, 5, 1}); // straight along the up vector: still a valid turn towards the point
    EXPECT_TRUE(Near(t.Forward(), {0, 1, 0}));
    EXPECT_NEAR(glm::length(t.Rotation()), 1.0f, 1e-5f);
    // The direction has zero length and cannot be normalised, so the previous rotation has to
    // stay.
    t.LookAt({1, 1, 1}); // at itself: nothing changes
    EXPECT_TRUE(Near(t.Forward(), {0, 1, 0}));

    // The glm constructor takes w first, so this is the identity rotation.
    t.SetRotation(glm::quat(1, 0, 0, 0));
    // The offset from the pivot is (1,0,0) and becomes (0,0,-1), which gives (0,1,0). The object
    // turns along with it, so forward goes from +z to +x.
    t.RotateAround({0, 1, 1}, {0, 1, 0}, 90.0f); // (1,1,1) about (0,1,1): +x turns to -z
    EXPECT_TRUE(Near(t.Position(), {0, 1, 0}));
    EXPECT_TRUE(Near(t.Forward(), {1, 0, 0}));
}

} // namespace
} // namespace Platform
