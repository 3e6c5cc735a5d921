/*
 * Drives simulated mouse and touch input through a whole runtime and checks which object's
 * component hears a press or a release. The pointer tests put colliders in front of a camera at
 * the origin, turn world points into screen points through that camera, queue input there and run
 * a frame with Tick. Recorder components write what they hear into one shared list of strings,
 * which the tests compare with its order. Input and screen size belong to the whole process, so
 * the fixture resets them around each test. The last test casts a ray straight into the scene,
 * without any input.
 */
#include "platform/input/input_module.h"

#include "platform/app/screen.h"
#include "platform/input/box_collider.h"
#include "platform/input/camera.h"
#include "platform/input/input.h"
#include "platform/input/physics.h"
#include "platform/input/sphere_collider.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Platform {
namespace {

using Events = std::vector<std::string>;

// Turns a callback into a line such as "Near down", so a single list shows who was called, for
// what and in which order.
class Recorder : public Component {
public:
    explicit Recorder(Events& log) : m_Log(&log) {}
    void OnMouseDown() override { m_Log->push_back(GameObject().Name() + " down"); }
    void OnMouseUp() override { m_Log->push_back(GameObject().Name() + " up"); }

private:
    // Borrowed from the fixture, which destroys the list before the runtime and its components.
    // The handlers therefore must not write to it during teardown.
    Events* m_Log;
};

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears input left by an earlier test in the same process, since Input is reached through
        // static calls.
        Input::Reset();
        // The projection to screen points depends on the resolution, so it is fixed before a test
        // computes its first point.
        Screen::SetResolution(1000, 2000);
        InputModule::Install(m_Runtime);
        SceneObject& eye = Scene().CreateObject("Eye");
        // The tag makes this the camera that Camera::Main finds;
        // WithoutAMainCameraNothingIsPressed takes it away again.
        eye.SetTag("MainCamera");
        m_Camera = &eye.AddComponent<Camera>();
    }
    void TearDown() override {
        Input::Reset();
        Screen::Reset();
    }

public:
    // Public, like Box and Ball, because the Build lambdas of the cases are not members and call
    // these on a PointerTest&. The return type is qualified because the method's own name hides
    // the type Scene inside the class.
    Platform::Scene& Scene() { return m_Runtime.ActiveScene(); }

    // The position is local, so under a parent it is moved, turned and scaled by that parent. Size
    // is the full edge length: the default box at z = 5 has its front face at z = 4.5. The
    // returned reference lets a case hide the object or change its collider before the frame runs.
    SceneObject& Box(const std::string& name, glm::vec3 position, glm::vec3 size = glm::vec3(1.0f),
                     SceneObject* parent = nullptr) {
        SceneObject& o = Scene().CreateObject(name, parent);
        o.GetTransform().SetLocalPosition(position);
        o.AddComponent<BoxCollider>().SetSize(size);
        o.AddComponent<Recorder>(m_Events);
        return o;
    }
    SceneObject& Ball(const std::string& name, glm::vec3 position, float radius, SceneObject* parent = nullptr) {
        SceneObject& o = Scene().CreateObject(name, parent);
        o.GetTransform().SetLocalPosition(position);
        o.AddComponent<SphereCollider>().SetRadius(radius);
        o.AddComponent<Recorder>(m_Events);
        return o;
    }

protected:
    // Clicks where the world point appears on the screen and runs the frame.
    void ClickOn(glm::vec3 world) {
        // The conversion to vec2 drops the depth, so the click stands for the whole ray through
        // that pixel. An object nearer than the given world point can take it, as in
        // BoxBeforeSphere, which aims at z = 10 and hits the box at z = 5.
        Input::ClickAt(glm::vec2(m_Camera->WorldToScreenPoint(world)));
        // ClickAt only queues the press and the release; the handlers run within this one frame,
        // so both events are in the list when Tick returns.
        m_Runtime.Tick(0.02f);
    }

    Runtime m_Runtime;
    Camera* m_Camera = nullptr;
    Events m_Events;
};

struct HitCase {
    // Becomes the end of the test's name, so it must be unique in the suite and hold only letters,
    // digits or underscores.
    std::string Name;
    // A function and not ready-made objects, because the cases are created when the tests are
    // registered, before a fixture or its runtime exists.
    std::function<void(PointerTest&)> Build; // the camera sits at the origin looking along +z
    glm::vec3 ClickAt;
    std::string Expected; // "" for no hit
};

class PointerHits : public PointerTest, public ::testing::WithParamInterface<HitCase> {};

// Comparing the whole list also proves that no other object heard the click and that the down came
// before the up.
TEST_P(PointerHits, TheNearestColliderUnderThePointGetsDownAndUp) {
    GetParam().Build(*this);
    ClickOn(GetParam().ClickAt);
    // A failure message is streamed only when the check fails, so front() is not called on an
    // empty list.
    if (GetParam().Expected.empty())
        EXPECT_TRUE(m_Events.empty()) << m_Events.front();
    else
        EXPECT_EQ(m_Events, (Events{GetParam().Expected + " down", GetParam().Expected + " up"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointerHits,
    ::testing::Values(HitCase{"BoxBeforeSphere",
                              [](PointerTest& t) {
                                  // The ball is made first and its surface starts at z = 9, the
                                  // box at z = 4.5. The box must win by distance although it was
                                  // made later.
                                  t.Ball("Far", {0, 0, 10}, 1.0f);
                                  t.Box("Near", {0, 0, 5});
                              },
                              {0, 0, 10},
                              "Near"},
                      HitCase{"SphereBeforeBoxWhateverTheOrderMade",
                              [](PointerTest& t) {
                                  // Size 4 puts the front face at z = 8, still behind the ball's
                                  // near surface at z = 4.5.
                                  t.Box("Far", {0, 0, 10}, glm::vec3(4.0f));
                                  t.Ball("Near", {0, 0, 5}, 0.5f);
                              },
                              {0, 0, 5},
                              "Near"},
                      HitCase{"NothingUnderThePoint",
                              [](PointerTest& t) {
                                  // The ray to (2, 0, 5) is already at x = 1.8 when it reaches the
                                  // front face at z = 4.5, well outside the half width of 0.5.
                                  t.Box("Box", {0, 0, 5});
                              },
                              {2, 0, 5},
                              ""},
                      HitCase{"BehindTheCamera",
                              [](PointerTest& t) {
                                  // The box lies on the same line as the ray but in the opposite
                                  // direction, so a line test without a sign would report it.
                                  t.Box("Box", {0, 0, -5});
                              },
                              {0, 0, 5},
                              ""},
                      // The parent's scale of 3 makes the unit box 3 wide: x = 1.2 at its front face is inside.
                      HitCase{"ScaledAndTurnedParentGrowsTheBox",
                              [](PointerTest& t) {
                                  SceneObject& parent = t.Scene().CreateObject("Parent");
                                  parent.GetTransform().SetLocalPosition({0, 0, 10});
                                  parent.GetTransform().SetLocalEulerAngles({0, 90, 0});
                                  parent.GetTransform().SetLocalScale(glm::vec3(3.0f));
                                  t.Box("Child", {0, 0, 0}, glm::vec3(1.0f), &parent);
                                  // Catches the click if the parent's scale is ignored. The ray is
                                  // at x = 1.27 when z = 9, inside this ball, but outside a box of
                                  // half width 0.5.
                                  t.Ball("Behind", {1.2f, 0, 9.0f}, 0.3f);
                              },
                              {1.2f, 0, 8.5f},
                              "Child"},
                      HitCase{"ScaledSphereUsesTheLargestAxis",
                              [](PointerTest& t) {
                                  SceneObject& parent = t.Scene().CreateObject("Parent");
                                  parent.GetTransform().SetLocalScale({1, 4, 1});
                                  // The largest scale, 4, gives a radius of 2. The ray to y = 1.8
                                  // passes about 1.46 from the centre: a hit for radius 2, a miss
                                  // for 0.5. The centre is 2.5 away, which keeps the camera
                                  // outside the sphere.
                                  t.Ball("Child", {0, 0, 2.5f}, 0.5f, &parent);
                              },
                              {0, 1.8f, 2.5f},
                              "Child"},
                      // A box turned 45 degrees about y by its parent, 2 units out along the parent's forward:
                      // at (sqrt 2, 0, 10 + sqrt 2). Its corner reaches x = sqrt 2 + 0.7 only along the diagonal.
                      HitCase{"TurnedParentMovesTheChild",
                              [](PointerTest& t) {
                                  SceneObject& parent = t.Scene().CreateObject("Parent");
                                  parent.GetTransform().SetLocalPosition({0, 0, 10});
                                  parent.GetTransform().SetLocalEulerAngles({0, 45, 0});
                                  t.Box("Child", {0, 0, 2}, glm::vec3(1.0f), &parent);
                              },
                              {std::sqrt(2.0f), 0, 10 + std::sqrt(2.0f)},
                              "Child"},
                      HitCase{"TurnedBoxMissedBesideItsFace",
                              [](PointerTest& t) {
                                  SceneObject& parent = t.Scene().CreateObject("Parent");
                                  parent.GetTransform().SetLocalPosition({0, 0, 10});
                                  parent.GetTransform().SetLocalEulerAngles({0, 45, 0});
                                  // The ray climbs with distance, so its height at the near corner
                                  // matters too: at z = 10.7 it is at y = 0.56, still above the
                                  // box.
                                  t.Box("Child", {0, 0, 2}, glm::vec3(1.0f), &parent);
                              },
                              // 0.6 above the centre in y misses a box of half height 0.5, even though the
                              // horizontal position is right.
                              {std::sqrt(2.0f), 0.6f, 10 + std::sqrt(2.0f)},
                              ""},
                      HitCase{"InactiveObjectsAreNotHit",
                              [](PointerTest& t) {
                                  // Hidden is nearer on the same ray, so it would take the click
                                  // if inactive objects counted.
                                  t.Box("Hidden", {0, 0, 5}).SetActive(false);
                                  t.Box("Far", {0, 0, 9});
                              },
                              {0, 0, 9},
                              "Far"},
                      HitCase{"DisabledCollidersAreNotHit",
                              [](PointerTest& t) {
                                  t.Box("Off", {0, 0, 5}).GetComponent<BoxCollider>()->SetEnabled(false);
                              },
                              {0, 0, 5},
                              ""},
                      HitCase{"TriggersAreHit",
                              [](PointerTest& t) {
                                  t.Box("Trigger", {0, 0, 5}).GetComponent<BoxCollider>()->SetIsTrigger(true);
                              },
                              {0, 0, 5},
                              "Trigger"},
                      HitCase{"CameraInsideAVolumeSeesBeyondIt",
                              [](PointerTest& t) {
                                  // The ray starts inside this ball, which therefore gives no hit,
                                  // neither at its start nor where it leaves at z = 3.
                                  t.Ball("Around", {0, 0, 0}, 3.0f);
                                  t.Box("Beyond", {0, 0, 6});
                              },
                              {0, 0, 6},
                              "Beyond"}),
    [](const auto& info) { return info.param.Name; });

TEST_F(PointerTest, ReleaseGoesToThePressedObjectWhereverThePointerIs) {
    Box("Pressed", {0, 0, 5});
    Box("Other", {3, 0, 5});
    Input::MousePress(0, glm::vec2(m_Camera->WorldToScreenPoint({0, 0, 5})));
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(m_Events, Events{"Pressed down"});
    // The pointer is now over Other, yet the press decided the target: Other hears nothing.
    Input::MouseRelease(0, glm::vec2(m_Camera->WorldToScreenPoint({3, 0, 5})));
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(m_Events, (Events{"Pressed down", "Pressed up"}));
}

TEST_F(PointerTest, ReleaseAfterAMissedPressOrADestroyedTargetSendsNothing) {
    SceneObject& box = Box("Box", {0, 0, 5});
    // Misses the box, so there is no pressed object. The release over the box that follows must
    // not be taken for the end of a click on it.
    Input::MousePress(0, glm::vec2(m_Camera->WorldToScreenPoint({4, 0, 5})));
    m_Runtime.Tick(0.02f);
    Input::MouseRelease(0, glm::vec2(m_Camera->WorldToScreenPoint({0, 0, 5})));
    m_Runtime.Tick(0.02f);
    EXPECT_TRUE(m_Events.empty());

    Input::MousePress(0, glm::vec2(m_Camera->WorldToScreenPoint({0, 0, 5})));
    m_Runtime.Tick(0.02f);
    // The reference box dangles from here on. The input side must notice that its pressed object
    // is gone before it delivers the release.
    Scene().DestroyImmediate(box);
    Input::MouseRelease(0, {0, 0});
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(m_Events, Events{"Box down"});
}

TEST_F(PointerTest, ReleaseAndNewPressInOneFrameKeepTheirOrder) {
    Box("First", {0, 0, 5});
    Box("Second", {3, 0, 5});
    Input::MousePress(0, glm::vec2(m_Camera->WorldToScreenPoint({0, 0, 5})));
    m_Runtime.Tick(0.02f);
    // Both calls come before one Tick. Looking only at the button's state at the end of the frame
    // would show it held throughout and lose both events.
    Input::MouseRelease(0, {0, 0});
    Input::MousePress(0, glm::vec2(m_Camera->WorldToScreenPoint({3, 0, 5})));
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(m_Events, (Events{"First down", "First up", "Second down"}));
}

TEST_F(PointerTest, ATouchPressesLikeTheMouse) {
    Box("Box", {0, 0, 5});
    Input::TouchDown(0, glm::vec2(m_Camera->WorldToScreenPoint({0, 0, 5})));
    m_Runtime.Tick(0.02f);
    // The release carries no position; the touch is known by its id and the up goes to the object
    // it pressed.
    Input::TouchUp(0);
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(m_Events, (Events{"Box down", "Box up"}));
}

TEST_F(PointerTest, WithoutAMainCameraNothingIsPressed) {
    Box("Box", {0, 0, 5});
    // Computed while the camera still has its tag, so the click is aimed exactly at the box and
    // only the missing main camera can stop it.
    const glm::vec2 point(m_Camera->WorldToScreenPoint({0, 0, 5}));
    m_Camera->GameObject().SetTag("Untagged");
    Input::ClickAt(point);
    m_Runtime.Tick(0.02f);
    EXPECT_TRUE(m_Events.empty());
    EXPECT_EQ(Camera::Main(), nullptr);
}

TEST_F(PointerTest, ASecondInstallIsRefusedSoTouchesStillBegin) {
    {
        // Takes the expected error into a list; the block ends the capture before the touch is
        // tested.
        ScopedLogCapture capture;
        InputModule::Install(m_Runtime);
        EXPECT_EQ(
            capture.Lines(),
            std::vector<std::string>{"E: InputModule::Install: the input hooks are already installed in this runtime; ignored"});
    }
    Input::TouchDown(0, {10, 10});
    m_Runtime.Tick(0.02f);
    // Stops the test here if there is no touch, since GetTouch(0) would then have nothing to
    // return.
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).Phase, TouchPhase::Began);

    // Another runtime, even at the address of a destroyed one, takes the hooks.
    for (int i = 0; i < 2; ++i) {
        // Destroyed at the end of each pass, so the second pass may well get the same stack
        // address. A record of installed runtimes kept by address alone would refuse it.
        Runtime other;
        ScopedLogCapture capture;
        InputModule::Install(other);
        EXPECT_TRUE(capture.Lines().empty());
    }
}

// Made in the order A, B, C, but with near surfaces at 8.5, 2 and 5.5, so the expected order B, C,
// A comes from sorting by distance.
TEST_F(PointerTest, PhysicsRaycastListsHitsNearestFirst) {
    Box("A", {0, 0, 9});
    Ball("B", {0, 0, 3}, 1.0f);
    Box("C", {0, 0, 6}).GetComponent<BoxCollider>()->SetIsTrigger(true);
    const Ray ray({0, 0, 0}, {0, 0, 1});
    const auto all = Physics::RaycastAll(ray);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].Target->GameObject().Name(), "B");
    EXPECT_FLOAT_EQ(all[0].Distance, 2.0f);
    EXPECT_EQ(all[1].Target->GameObject().Name(), "C");
    EXPECT_EQ(all[2].Target->GameObject().Name(), "A");
    // Ignoring triggers drops C and leaves B and A. The default query above did include it.
    const auto solid = Physics::RaycastAll(ray, 100.0f, QueryTriggers::Ignore);
    EXPECT_EQ(solid.size(), 2u);
    // The nearest surface is 2 away, beyond the limit of 1.5.
    EXPECT_FALSE(Physics::Raycast(ray, 1.5f));
}

} // namespace
} // namespace Platform
