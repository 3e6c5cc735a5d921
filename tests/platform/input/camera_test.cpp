/*
 * Checks a camera's rays and its conversions between world, screen and viewport against values
 * worked out by hand, then how the main camera is chosen and how camera and collider fields load
 * from JSON. The fixture sets an 800 x 600 screen and a vertical view of 90 degrees, which keeps
 * the expected numbers simple. The screen size is shared by the whole process, so it is set before
 * each fixture test and reset after it. The JSON test stands apart, with its own registry and
 * scene.
 */
#include "platform/input/camera.h"

#include "platform/app/screen.h"
#include "platform/input/box_collider.h"
#include "platform/input/input_module.h"
#include "platform/input/sphere_collider.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

#include <gtest/gtest.h>

namespace Platform {
namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetResolution(800, 600);
        m_Object = &m_Scene.CreateObject("Eye");
        m_Camera = &m_Object->AddComponent<Camera>();
        // The tangent of half of 90 degrees is 1, so at any depth the view reaches as far up as it
        // is deep, and 4/3 of that sideways.
        m_Camera->SetFieldOfView(90.0f);
    }
    void TearDown() override { Screen::Reset(); }

    Scene m_Scene;
    // Both pointers refer to things made in m_Scene and are valid only as long as it lives. They
    // must also survive the creation of further objects, which one test does.
    SceneObject* m_Object = nullptr;
    Camera* m_Camera = nullptr;
};

::testing::AssertionResult Near(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-3f) {
    // Measures the distance between the points, not each axis by itself; exactly the tolerance
    // still passes.
    if (glm::length(a - b) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", " << b.y << ", "
                                         << b.z << ")";
}

TEST_F(CameraTest, ScreenCornersMapToTheFrustumEdges) {
    // 90 degrees vertically: the top edge at depth 1 is 1 up; the aspect 4:3 puts the right edge
    // 4/3 across.
    const Ray centre = m_Camera->ScreenPointToRay(glm::vec2(400, 300));
    EXPECT_TRUE(Near(centre.Direction(), {0, 0, 1}));
    EXPECT_TRUE(Near(centre.Origin(), {0, 0, 0.3f})) << "starts on the near plane";
    EXPECT_TRUE(Near(m_Camera->ScreenPointToRay(glm::vec2(800, 600)).Direction(), glm::normalize(glm::vec3(4.0f / 3, 1, 1))));
    // Pixel (0, 0) is the bottom left corner: y grows upwards on the screen.
    EXPECT_TRUE(Near(m_Camera->ScreenPointToRay(glm::vec2(0, 0)).Direction(), glm::normalize(glm::vec3(-4.0f / 3, -1, 1))));
    EXPECT_TRUE(Near(m_Camera->ViewportPointToRay(glm::vec2(1, 0.5f)).Direction(), glm::normalize(glm::vec3(4.0f / 3, 0, 1))));
}

TEST_F(CameraTest, FollowsItsTransformAndRoundTrips) {
    m_Object->GetTransform().SetPosition({1, 2, 3});
    m_Object->GetTransform().SetEulerAngles({0, 90, 0}); // looks along +x, right is -z
    const Ray centre = m_Camera->ScreenPointToRay(glm::vec2(400, 300));
    EXPECT_TRUE(Near(centre.Direction(), {1, 0, 0}));
    // The right edge at mid height: forward (1, 0, 0) plus 4/3 of right, (0, 0, -1).
    EXPECT_TRUE(Near(m_Camera->ScreenPointToRay(glm::vec2(800, 300)).Direction(), glm::normalize(glm::vec3(1, 0, -4.0f / 3))));

    const glm::vec3 world(6, 3, 2.5f);
    // From the camera the point is 5 ahead, 1 up and 0.5 to the right. That gives x = 400 + 400 *
    // 0.5 / (5 * 4/3) = 430 and y = 300 + 300 * 1/5 = 360, with z holding the depth 5 that
    // ScreenToWorldPoint needs for the way back.
    const glm::vec3 screen = m_Camera->WorldToScreenPoint(world);
    EXPECT_NEAR(screen.z, 5.0f, 1e-4f) << "depth along the forward axis";
    EXPECT_TRUE(Near(m_Camera->ScreenToWorldPoint(screen), world));
    EXPECT_LT(m_Camera->WorldToScreenPoint({-5, 2, 3}).z, 0.0f) << "behind the camera";

    // The same point as fractions of the screen, about (0.5375, 0.6). Only x and y are converted
    // back, so z is set to 0 on both sides.
    const glm::vec3 viewport = m_Camera->WorldToViewportPoint(world);
    EXPECT_TRUE(Near(glm::vec3(m_Camera->ViewportToScreenPoint(glm::vec2(viewport)), 0), glm::vec3(glm::vec2(screen), 0)));
}

TEST_F(CameraTest, MainIsTheFirstLiveCameraTaggedMainCamera) {
    EXPECT_EQ(Camera::Main(m_Scene), nullptr) << "untagged";
    SceneObject& second = m_Scene.CreateObject("Second");
    Camera& other = second.AddComponent<Camera>();
    second.SetTag("MainCamera");
    // Tagged after the second one and still chosen: the order of the objects in the scene decides,
    // not the order of tagging.
    m_Object->SetTag("MainCamera");
    EXPECT_EQ(Camera::Main(m_Scene), m_Camera);
    m_Camera->SetEnabled(false);
    EXPECT_EQ(Camera::Main(m_Scene), &other);
    second.SetActive(false);
    EXPECT_EQ(Camera::Main(m_Scene), nullptr);
}

TEST(CameraFields, AreReadFromComponentJson) {
    // Declared before the scene, which keeps a pointer to it, so that it is destroyed after the
    // scene. The component types must be registered before Instantiate looks them up by name.
    ComponentRegistry registry;
    InputModule::RegisterComponents(registry);
    Scene scene("", &registry);
    Template source;
    source.Source = "camera.json";
    source.Root.Name = "Eye";
    source.Root.Components = nlohmann::json::parse(
        R"([{"type": "Camera", "FieldOfView": 400, "NearClipPlane": 0.05, "FarClipPlane": 50},
            {"type": "BoxCollider", "Center": [0, 1, 0], "Size": [2, 3, 4], "IsTrigger": true},
            {"type": "SphereCollider", "Radius": "big"}])");
    std::vector<LoadError> errors;
    SceneObject& eye = scene.Instantiate(source, nullptr, &errors);
    const Camera* camera = eye.GetComponent<Camera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->FieldOfView(), 179.0f) << "clamped";
    EXPECT_FLOAT_EQ(camera->NearClipPlane(), 0.05f);
    EXPECT_FLOAT_EQ(camera->FarClipPlane(), 50.0f);
    const BoxCollider* box = eye.GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Size(), glm::vec3(2, 3, 4));
    EXPECT_EQ(box->Center(), glm::vec3(0, 1, 0));
    EXPECT_TRUE(box->IsTrigger());
    // The field of view of 400 is clamped without an error; the one error comes from the radius
    // given as text, which leaves the radius at 0.5.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].ToString().find("Radius"), std::string::npos) << errors[0].ToString();
    ASSERT_NE(eye.GetComponent<SphereCollider>(), nullptr) << "the rest of the component still loads";
    EXPECT_FLOAT_EQ(eye.GetComponent<SphereCollider>()->Radius(), 0.5f);
}

} // namespace
} // namespace Platform
