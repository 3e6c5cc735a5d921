/*
 * Drives EditingHandler through a real runtime and checks what touches and commands do to the
 * transform of a placed presentation. Each test places a presentation, makes an inactive overlay
 * active, which enables the handler below it, and then feeds touch records frame by frame. One
 * table covers the gestures of both modes, with distances measured against a screen of 1080 by
 * 1920. The remaining tests cover cancel, reset and apply, repeated enabling, and setups that lack
 * a presentation or a main camera. The order matters throughout: the handler takes the
 * presentation when it is enabled, so placing has to come first.
 */
#include "editing/editing_handler.h"

#include "content/asset_bundle_handler.h"
#include "content/components.h"
#include "content/i_asset_bundle_importer.h"
#include "core/event_manager.h"
#include "editing/components.h"
#include "platform/app/screen.h"
#include "platform/async/run_until_complete.h"
#include "platform/bundle/package_builder.h"
#include "platform/input/camera.h"
#include "platform/input/input.h"
#include "platform/input/input_module.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene_file.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/string_cast.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Orvanto::AR::AssetBundleHandler;
using Orvanto::AR::EditingHandler;
using Platform::Touch;
using Platform::TouchPhase;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr glm::vec3 k_PlacedAt{0.0f, 0.0f, 2.0f};
// Tolerance for positions and scale factors; angles are compared in degrees with 1e-3 instead.
constexpr float k_Close = 1e-5f;

// The package's bytes straight from memory: the tests are about the transform, not the loading.
class MemoryImporter : public IAssetBundleImporter {
public:
    // The bytes stay in the importer, because every import builds its bundle from them again.
    explicit MemoryImporter(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    // Always gives a null template: the stored bytes only become a bundle through
    // ImportAssetBundleOnlyAsync.
    Platform::Task<std::shared_ptr<const Platform::Template>> ImportAssetBundleAsync(std::string, std::string) override {
        co_return nullptr;
    }
    // Both arguments are ignored, so the "pkg.glb" that Place passes does not have to exist as a
    // file.
    Platform::Task<std::shared_ptr<Platform::AssetBundle>> ImportAssetBundleOnlyAsync(std::string, std::string) override {
        co_return Platform::AssetBundle::LoadFromMemory(m_Bytes);
    }
    Platform::Task<void> UnloadAssetBundle(std::shared_ptr<Platform::AssetBundle> bundle) override {
        bundle->Unload(false);
        co_return;
    }

private:
    std::vector<std::uint8_t> m_Bytes;
};

// A presentation with a content box and a canvas for its own labels.
nlohmann::json Package() {
    return nlohmann::json::parse(R"({
        "name": "pkg",
        "meshes": [{"name": "box", "type": "box", "size": [1, 1, 1]}],
        "nodes": [{"name": "presentation", "children": [
            {"name": "content", "mesh": "box"},
            {"name": "Labels", "components": [{"type": "Canvas"}]}]}]
    })");
}

// Degrees between two rotations, whatever the sign of the quaternions.
double AngleBetween(const glm::quat& a, const glm::quat& b) {
    // The rotation that leads from a to b, worked out in double so that the small differences the
    // tests allow are not lost in float rounding.
    const glm::dquat d = glm::inverse(glm::dquat(a)) * glm::dquat(b);
    // The vector part has the length sin(angle / 2) and w is cos(angle / 2). Taking |w| makes q
    // and -q, which are the same rotation, give the same angle, so the result lies between 0 and
    // 180 and carries no direction. Near zero, atan2 stays precise where acos of w would not.
    return glm::degrees(2.0 * std::atan2(glm::length(glm::dvec3(d.x, d.y, d.z)), std::abs(d.w)));
}

// Holds a scene with a main camera, a content handler fed from memory and an EditingHandler below
// an inactive overlay. Nothing is placed and no edit runs until a test calls Place and
// StartEditing.
class EditingTest : public ::testing::Test {
protected:
    // The package is a parameter so that a derived fixture can swap the model and keep the rest of
    // the scene.
    explicit EditingTest(const nlohmann::json& package = Package()) {
        // Set before the handler exists, since its gestures are measured against the screen size.
        // Screen and Input are static state shared by the tests, so both start from known values
        // here and are reset in the destructor.
        Platform::Screen::SetResolution(1080, 1920);
        Platform::Input::Reset();
        Platform::InputModule::RegisterComponents(m_Registry);
        Platform::UiModule::RegisterComponents(m_Registry);
        Orvanto::RegisterContentComponents(m_Registry);
        Orvanto::RegisterEditingComponents(m_Registry);
        m_Runtime = std::make_unique<Platform::Runtime>(&m_Registry);
        Platform::InputModule::Install(*m_Runtime);
        Scene().CreateObject("EventManager").AddComponent<Orvanto::AR::EventManager>();
        Platform::SceneObject& camera = Scene().CreateObject("Main Camera");
        camera.SetTag(Platform::Camera::k_MainCameraTag);
        camera.GetTransform().SetPosition({0.0f, 1.5f, 0.0f});
        m_Camera = &camera.AddComponent<Platform::Camera>();
        m_Content = &Scene()
                         .CreateObject("AssetBundleRoot")
                         .AddComponent<AssetBundleHandler>(std::make_unique<MemoryImporter>(Platform::BuildPackage(package)));
        // The overlay is hidden until an edit starts, as in the main scene.
        m_Overlay = &Scene().CreateObject("MoveOverlay");
        m_Overlay->SetActive(false);
        Platform::SceneObject& holder = Scene().CreateObject("EditingHandler");
        // Parented to the inactive overlay before the component is added. On an active object the
        // handler would be enabled straight away, with no presentation to take.
        holder.SetParent(m_Overlay, false);
        m_Editing = &holder.AddComponent<EditingHandler>();
    }
    ~EditingTest() override {
        // The runtime goes first, so that its components are torn down while the input and screen
        // state they worked with is still there.
        m_Runtime.reset();
        Platform::Input::Reset();
        Platform::Screen::Reset();
    }

    Platform::Scene& Scene() { return m_Runtime->ActiveScene(); }

    Platform::SceneObject& Place(const std::string& asset = "presentation") {
        // Runs the load to its end, because the instantiation below is a plain call that needs the
        // loaded bundle.
        Platform::RunUntilComplete(m_Content->LoadAssetBundleAsync(Orvanto::XR::AssetBundleInfo("pkg.glb", asset, 1)));
        Platform::SceneObject* placed =
            m_Content->InstantiateAssetBundle(k_PlacedAt, Platform::Transform::Euler({0.0f, 180.0f, 0.0f}));
        // Throwing ends the test here; the reference returned below could not be formed from a
        // null pointer.
        if (!placed) throw std::runtime_error("the presentation was not placed");
        return *placed;
    }

    // The mode is set before the overlay goes active, so the handler already has it when it is
    // enabled. To start another session a test must first switch the overlay off, since activating
    // an active object enables nothing.
    void StartEditing(bool onlyMove) {
        m_Editing->OnlyMove = onlyMove;
        m_Overlay->SetActive(true);
    }

    // One frame with exactly these touch records.
    void Frame(std::vector<Touch> touches) {
        // The records go in before the tick, as the components read them while it runs.
        Platform::Input::SetTouches(std::move(touches));
        m_Runtime->Tick(1.0f / 30.0f);
    }

    // Needs a placed presentation: the pointer is dereferenced without a check.
    Platform::Transform& Presentation() { return m_Content->GetPresentationObject()->GetTransform(); }

    // Declared first, so it already captures while the constructor builds the scene and is still
    // there when everything below it is gone.
    Platform::ScopedLogCapture m_Log;
    // The runtime gets the address of this registry, so the registry has to outlive it.
    Platform::ComponentRegistry m_Registry;
    std::unique_ptr<Platform::Runtime> m_Runtime;
    // This and the three pointers below refer to things the runtime's scene owns; they dangle once
    // m_Runtime is reset.
    Platform::Camera* m_Camera = nullptr;
    AssetBundleHandler* m_Content = nullptr;
    Platform::SceneObject* m_Overlay = nullptr;
    EditingHandler* m_Editing = nullptr;
};

Touch Began(int finger, glm::vec2 at) { return {finger, at, {0.0f, 0.0f}, TouchPhase::Began}; }
// The third field is the movement within the frame, and only this helper fills it: from (540, 960)
// to (648, 960) gives the position (648, 960) and the delta (108, 0).
Touch Moved(int finger, glm::vec2 from, glm::vec2 to) { return {finger, to, to - from, TouchPhase::Moved}; }
Touch Still(int finger, glm::vec2 at) { return {finger, at, {0.0f, 0.0f}, TouchPhase::Stationary}; }
Touch Ended(int finger, glm::vec2 at) { return {finger, at, {0.0f, 0.0f}, TouchPhase::Ended}; }

// --- The table of gestures ------------------------------------------------------------------------

struct GestureCase {
    // Also the test's name in gtest, which takes only letters, digits and underscores there and
    // needs each one to be unique; hence "1_2" for 1.2.
    std::string Name;
    // True for move mode, false for rotating and scaling.
    bool OnlyMove;
    glm::vec3 CameraEuler; // the main camera's world rotation
    // Each inner list is the complete set of touches of one frame, played in order.
    std::vector<std::vector<Touch>> Frames;
    float Scale;       // the uniform local scale afterwards
    float TurnDegrees; // about the presentation's own y axis
    glm::vec3 Moved;   // world position change
};

// gtest prints the parameter with this when a case fails; without it the output would be the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const GestureCase& c) { return out << c.Name; }

// The middle of the 1080 by 1920 screen. It has to stay above k_Gestures, whose initializer calls
// the helpers that read it, because globals of one source file are initialized in the order they
// are written.
const glm::vec2 k_Centre{540.0f, 960.0f};
// A finger half the distance to the left (side -1) or right (side 1) of the centre: Apart(200, -1)
// is (440, 960) and Apart(200, 1) is (640, 960).
glm::vec2 Apart(float distance, int side) { return k_Centre + glm::vec2(side * distance / 2.0f, 0.0f); }

// A pinch whose finger distance goes from `from` to `to` in one frame.
std::vector<std::vector<Touch>> Pinch(float from, float to) {
    // Both fingers share the change: from 200 to 308 each moves 54 pixels outwards. They are not
    // lifted at the end, so a test that needs them up sends Ended itself.
    return {{Began(0, Apart(from, -1)), Began(1, Apart(from, 1))},
            {Moved(0, Apart(from, -1), Apart(to, -1)), Moved(1, Apart(from, 1), Apart(to, 1))}};
}

std::vector<std::vector<Touch>> Drag(glm::vec2 by) { return {{Began(0, k_Centre)}, {Moved(0, k_Centre, k_Centre + by)}}; }

// Without rotation the camera looks along +z, so a drag up moves the presentation towards +z and a
// drag to the right towards +x.
const glm::vec3 k_Level{0.0f};
const glm::vec3 k_None{0.0f};
// Swipe up by a tenth of the screen height, right by a tenth of its width.
const glm::vec2 k_UpRight{108.0f, 192.0f};
// In screen widths: 0.1 across, 192 / 1920 * 1920 / 1080 forward.
constexpr float k_Forward = 192.0f / 1080.0f;

// A drag of 108 is 0.1 of the width and turns by -0.1 * 360 = -36 degrees. A pinch multiplies the
// scale by 1 + 2 * growth / 1080: growing by 108 gives 1.2, shrinking by 540 gives 0 and by 648
// gives -0.2, so the scale is not clamped at zero. In the third-finger case frames two and three
// both hold three records, the last one through the Ended touch, and neither may scale.
const std::vector<GestureCase> k_Gestures = {
    {"DragRightBy108TurnsByMinus36", false, k_Level, Drag({108.0f, 0.0f}), 1.0f, -36.0f, k_None},
    {"DragLeftBy108TurnsBy36", false, k_Level, Drag({-108.0f, 0.0f}), 1.0f, 36.0f, k_None},
    {"PinchFrom200To308ScalesBy1_2", false, k_Level, Pinch(200.0f, 308.0f), 1.2f, 0.0f, k_None},
    {"PinchShrinkingBy540GivesZero", false, k_Level, Pinch(600.0f, 60.0f), 0.0f, 0.0f, k_None},
    {"PinchShrinkingBy648GivesMinus0_2", false, k_Level, Pinch(700.0f, 52.0f), -0.2f, 0.0f, k_None},
    {"VerticalDragInRotateModeChangesNothing", false, k_Level, Drag({0.0f, 300.0f}), 1.0f, 0.0f, k_None},
    {"TwoFingersInMoveModeChangeNothing", true, k_Level, Pinch(200.0f, 308.0f), 1.0f, 0.0f, k_None},
    {"ThirdFingerDuringAPinchChangesNothing",
     false,
     k_Level,
     {{Began(0, Apart(200.0f, -1)), Began(1, Apart(200.0f, 1))},
      {Moved(0, Apart(200.0f, -1), Apart(308.0f, -1)), Moved(1, Apart(200.0f, 1), Apart(308.0f, 1)), Began(2, {100.0f, 100.0f})},
      {Moved(0, Apart(308.0f, -1), Apart(400.0f, -1)), Still(1, Apart(308.0f, 1)), Ended(2, {100.0f, 100.0f})}},
     1.0f,
     0.0f,
     k_None},
    {"FingersHeldStillChangeNothing",
     false,
     k_Level,
     {{Began(0, Apart(200.0f, -1)), Began(1, Apart(200.0f, 1))},
      {Still(0, Apart(200.0f, -1)), Still(1, Apart(200.0f, 1))},
      {Still(0, Apart(200.0f, -1)), Still(1, Apart(200.0f, 1))}},
     1.0f,
     0.0f,
     k_None},
    // Finger 0 moves while finger 1 touches down: the distance is taken then, so only the later
    // growth from 200 to 308 counts (0 + 200 would scale by 1.37).
    {"FingerDownWhileTheOtherMovesTakesTheDistanceAfresh",
     false,
     k_Level,
     {{Began(0, Apart(230.0f, -1))},
      {Moved(0, Apart(230.0f, -1), Apart(200.0f, -1)), Began(1, Apart(200.0f, 1))},
      {Still(0, Apart(200.0f, -1)), Moved(1, Apart(200.0f, 1), Apart(200.0f, 1) + glm::vec2(108.0f, 0.0f))}},
     1.2f,
     0.0f,
     k_None},
    {"MoveWithALevelCamera", true, k_Level, Drag(k_UpRight), 1.0f, 0.0f, {0.1f, 0.0f, k_Forward}},
    // Looking 60 degrees down: the forward axis on the ground is half as long.
    {"MoveWithACameraTiltedTowardsTheFloor",
     true,
     {60.0f, 0.0f, 0.0f},
     Drag(k_UpRight),
     1.0f,
     0.0f,
     {0.1f, 0.0f, 0.5f * k_Forward}},
    // Facing +x: up moves along +x, right along -z.
    {"MoveFollowsTheCameraHeading", true, {0.0f, 90.0f, 0.0f}, Drag(k_UpRight), 1.0f, 0.0f, {k_Forward, 0.0f, -0.1f}},
    {"OneFingerInMoveModeDoesNotTurn", true, k_Level, Drag({108.0f, 0.0f}), 1.0f, 0.0f, {0.1f, 0.0f, 0.0f}},
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which EditingTest
// already brings; TestWithParam would clash with it.
class Gestures : public EditingTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(Gestures, ChangeTheTransformAsGiven) {
    const GestureCase& c = GetParam();
    m_Camera->GetTransform().SetRotation(Platform::Transform::Euler(c.CameraEuler));
    Platform::Transform& t = Place().GetTransform();
    // Taken after placing, so the turn and the movement below are measured from the placed pose,
    // which already includes a half turn.
    const glm::quat rotation = t.LocalRotation();
    const glm::vec3 position = t.Position();
    StartEditing(c.OnlyMove);
    for (const auto& touches : c.Frames) Frame(touches);

    EXPECT_NEAR(t.LocalScale().x, c.Scale, k_Close);
    // Compared without a tolerance: y and z must be exactly the value of x.
    EXPECT_EQ(t.LocalScale(), glm::vec3(t.LocalScale().x)) << "uniform";
    // Multiplying on the right applies the turn in the presentation's own axes rather than its
    // parent's.
    const glm::quat expected = rotation * glm::angleAxis(glm::radians(c.TurnDegrees), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_LT(AngleBetween(t.LocalRotation(), expected), 1e-3) << glm::to_string(t.LocalEulerAngles());
    const glm::vec3 moved = t.Position() - position;
    EXPECT_NEAR(moved.x, c.Moved.x, k_Close);
    EXPECT_NEAR(moved.y, c.Moved.y, k_Close);
    EXPECT_NEAR(moved.z, c.Moved.z, k_Close);
}

// Gives full names such as Table/Gestures.ChangeTheTransformAsGiven/DragRightBy108TurnsByMinus36.
INSTANTIATE_TEST_SUITE_P(Table, Gestures, ::testing::ValuesIn(k_Gestures), [](const auto& info) { return info.param.Name; });

// --- Commands and lifecycle -----------------------------------------------------------------------

TEST_F(EditingTest, CancelAfterSeveralEditsRestoresWhatTheLastEnablingRecorded) {
    Platform::Transform& t = Place().GetTransform();
    StartEditing(false);
    for (const auto& f : Drag({108.0f, 0.0f})) Frame(f);
    for (const auto& f : Pinch(200.0f, 308.0f)) Frame(f);
    // Lifts both fingers, so the next session does not begin with touches left over from this one.
    Frame({Ended(0, k_Centre), Ended(1, k_Centre)});
    m_Editing->ApplyChanges();
    EXPECT_NEAR(t.LocalScale().x, 1.2f, k_Close) << "apply keeps the edits";

    // A second edit session records the applied transform.
    m_Overlay->SetActive(false);
    const glm::vec3 applied = t.LocalPosition();
    const glm::quat appliedRotation = t.LocalRotation();
    StartEditing(false);
    for (const auto& f : Drag({-216.0f, 0.0f})) Frame(f);
    // Growing by 540 doubles the scale. It works on the current value, 1.2 * 2 = 2.4; adding 1 to
    // it would give 2.2.
    for (const auto& f : Pinch(300.0f, 840.0f)) Frame(f);
    // Moved directly, as gestures in this mode leave the position alone; cancelling has to bring
    // it back too.
    t.SetLocalPosition(applied + glm::vec3(1.0f, 0.0f, 0.0f));
    // Makes sure the session really changed something, or the checks after the cancel would pass
    // without it.
    ASSERT_NEAR(t.LocalScale().x, 2.4f, k_Close);

    // Goes back to the 1.2 recorded when the second session began, not to the 1.0 from before the
    // first.
    m_Editing->CancelChanges();
    EXPECT_NEAR(t.LocalScale().x, 1.2f, k_Close);
    EXPECT_EQ(t.LocalScale(), glm::vec3(t.LocalScale().x));
    EXPECT_LT(AngleBetween(t.LocalRotation(), appliedRotation), 1e-3);
    EXPECT_EQ(t.LocalPosition(), applied);
}

TEST_F(EditingTest, ResetInMoveModeGoesBackToThePlacementPositionOnly) {
    Platform::Transform& t = Place().GetTransform();
    // A scale other than 1, so that a reset which also touched the scale would show.
    t.SetLocalScale(glm::vec3(0.5f));
    StartEditing(true);
    for (int i = 0; i < 3; ++i) {
        for (const auto& f : Drag(k_UpRight)) Frame(f);
        // Lifting the finger makes each round a drag of its own; the three movements add up to 0.3
        // across and about 0.533 forward.
        Frame({Ended(0, k_Centre + k_UpRight)});
    }
    // A wider tolerance than k_Close, since the rounding of three steps adds up.
    ASSERT_NEAR(t.Position().z, k_PlacedAt.z + 3.0f * k_Forward, 1e-4f);
    const glm::quat rotation = t.Rotation();

    m_Editing->ResetChanges();
    EXPECT_NEAR(glm::distance(t.Position(), k_PlacedAt), 0.0f, k_Close);
    EXPECT_EQ(t.LocalScale(), glm::vec3(0.5f));
    EXPECT_LT(AngleBetween(t.Rotation(), rotation), 1e-3);
}

TEST_F(EditingTest, ResetInRotateAndScaleModeGivesScaleOneAndAHalfTurnAndKeepsThePosition) {
    Platform::Transform& t = Place().GetTransform();
    StartEditing(false);
    for (const auto& f : Drag({250.0f, 0.0f})) Frame(f);
    // Growing by 400 gives a factor of 1 + 800 / 1080, about 1.74, well away from the 1 expected
    // after the reset.
    for (const auto& f : Pinch(100.0f, 500.0f)) Frame(f);
    // Away from the placement position, to show that a reset in this mode does not go back there.
    t.SetPosition(k_PlacedAt + glm::vec3(0.3f, 0.0f, 0.4f));

    m_Editing->ResetChanges();
    EXPECT_EQ(t.LocalScale(), glm::vec3(1.0f));
    EXPECT_LT(AngleBetween(t.LocalRotation(), Platform::Transform::Euler({0.0f, 180.0f, 0.0f})), 1e-3);
    EXPECT_NEAR(glm::distance(t.Position(), k_PlacedAt + glm::vec3(0.3f, 0.0f, 0.4f)), 0.0f, k_Close);
}

// A model as gltfpack writes it: one root whose translation and scale undo the quantization of
// its vertices (a box of 0.4 m stored as 16 000 units).
class PackedModelEditing : public EditingTest {
protected:
    PackedModelEditing()
        : EditingTest(nlohmann::json::parse(R"({
            "name": "packed",
            "meshes": [{"name": "box", "type": "box", "size": [16000, 16000, 16000]}],
            "nodes": [{"name": "node 0", "mesh": "box", "position": [0.1, 0.2, -0.3], "scale": 0.000025}]
        })")) {}
};

// Placing and resetting move the node that holds the model's root, which keeps its own offset and
// scale: its box stands 0.4 m wide, at its offset turned with the placement.
TEST_F(PackedModelEditing, PlacingAndResettingKeepTheRootsOwnOffsetAndScale) {
    Platform::SceneObject& placed = Place("packed");
    Platform::SceneObject* root = placed.FindChild("node 0");
    ASSERT_NE(root, nullptr) << "the model's root is below the placed node";
    // The half turn flips x and z, so the offset becomes (-0.1, 0.2, 0.3) and the root stands at
    // (-0.1, 0.2, 2.3).
    const glm::vec3 offset = Platform::Transform::Euler({0.0f, 180.0f, 0.0f}) * glm::vec3(0.1f, 0.2f, -0.3f);
    auto expectPlaced = [&](const char* when) {
        const Platform::Transform& t = root->GetTransform();
        EXPECT_NEAR(glm::distance(t.Position(), k_PlacedAt + offset), 0.0f, k_Close) << when;
        // Measures between two opposite faces of the box: 16000 units * 0.000025 = 0.4. Had a
        // reset written scale 1 to the root itself, the width would come out as 16000.
        EXPECT_NEAR(glm::distance(t.TransformPoint({8000, 0, 0}), t.TransformPoint({-8000, 0, 0})), 0.4f, k_Close) << when;
    };
    expectPlaced("placed");
    StartEditing(false);
    for (const auto& f : Pinch(100.0f, 500.0f)) Frame(f);
    // The pinch must have reached the placed node, or the reset would have nothing to undo.
    ASSERT_GT(placed.GetTransform().LocalScale().x, 1.5f);
    m_Editing->ResetChanges();
    expectPlaced("reset");
}

TEST_F(EditingTest, AScreenTurnedAfterCreationKeepsWidthAndHeight) {
    Place();
    StartEditing(false);
    Platform::Screen::SetResolution(1920, 1080);
    // Off and on again, so that the handler goes through a new enabling with the turned screen.
    m_Overlay->SetActive(false);
    StartEditing(false);
    EXPECT_EQ(m_Editing->ScreenWidth(), 1080);
    EXPECT_EQ(m_Editing->ScreenHeight(), 1920);
    const glm::quat before = Presentation().LocalRotation();
    for (const auto& f : Drag({108.0f, 0.0f})) Frame(f);
    // Measured against a width of 1920 the same drag would turn by only 20.25 degrees.
    // AngleBetween has no sign, hence 36 and not -36.
    EXPECT_NEAR(AngleBetween(Presentation().LocalRotation(), before), 36.0, 1e-3) << "still a tenth of 1080 pixels";
}

TEST_F(EditingTest, ThePresentationsCanvasIsOffWhileEditingAndOnAfter) {
    Platform::SceneObject& placed = Place();
    // The canvas sits on the "Labels" child, not on the placed object itself.
    auto* canvas = placed.GetComponentInChildren<Platform::Canvas>();
    ASSERT_NE(canvas, nullptr);
    StartEditing(true);
    EXPECT_FALSE(canvas->Enabled());
    m_Overlay->SetActive(false);
    EXPECT_TRUE(canvas->Enabled());
    // The other mode this time: the canvas goes off in both.
    StartEditing(false);
    EXPECT_FALSE(canvas->Enabled()) << "every enabling switches it off again";
}

TEST_F(EditingTest, WithoutAPresentationItLogsTheErrorAndThenDoesNothing) {
    StartEditing(false);
    EXPECT_THAT(m_Log.Texts(), Contains("<color=red>EditingHandler: m_PresentationObject is null</color>"));
    for (const auto& f : Drag({108.0f, 0.0f})) Frame(f);
    for (const auto& f : Pinch(200.0f, 308.0f)) Frame(f);
    // All three commands have to cope with the missing presentation, as does the disabling after
    // them.
    m_Editing->CancelChanges();
    m_Editing->ResetChanges();
    m_Editing->ApplyChanges();
    m_Overlay->SetActive(false);
    EXPECT_EQ(m_Editing->PresentationObject(), nullptr);

    // A presentation placed later is taken at the next enabling, not before.
    Platform::SceneObject& placed = Place();
    // The overlay is off during this drag, so the handler takes up the new presentation only with
    // the enabling that follows.
    for (const auto& f : Drag({108.0f, 0.0f})) Frame(f);
    StartEditing(false);
    EXPECT_EQ(m_Editing->PresentationObject(), &placed);
}

TEST_F(EditingTest, WithoutAMainCameraMovingDoesNothing) {
    Platform::Transform& t = Place().GetTransform();
    // The camera component stays in the scene; only the tag that marks it as the main camera is
    // gone.
    m_Camera->GameObject().SetTag("Untagged");
    StartEditing(true);
    for (const auto& f : Drag(k_UpRight)) Frame(f);
    EXPECT_EQ(t.Position(), k_PlacedAt);
}

// The overlay's controls reach the commands by name, as the scene author wires them.
TEST_F(EditingTest, TheCommandsArePublishedForCallbackLists) {
    std::vector<Platform::LoadError> errors;
    // The Apply button has two entries, run as a list: the first applies the edits, the second
    // names no component and so switches the overlay object itself off.
    auto nodes = Platform::ParseSceneText(R"([{"name": "ScaleOverlay", "active": false, "children": [
        {"name": "EditingHandler", "components": [{"type": "EditingHandler", "OnlyMove": false}]},
        {"name": "Reset", "components": [{"type": "Button", "OnClick": [
            {"target": "ScaleOverlay/EditingHandler", "component": "EditingHandler", "operation": "ResetChanges"}]}]},
        {"name": "Cancel", "components": [{"type": "Button", "OnClick": [
            {"target": "ScaleOverlay/EditingHandler", "component": "EditingHandler", "operation": "CancelChanges"}]}]},
        {"name": "Apply", "components": [{"type": "Button", "OnClick": [
            {"target": "ScaleOverlay/EditingHandler", "component": "EditingHandler", "operation": "ApplyChanges"},
            {"target": "ScaleOverlay", "operation": "SetActive", "argument": false}]}]}]}])",
                                          "overlay.scene.json", errors);
    // Problems from parsing and from loading are joined in one list, so each shows up as a failure
    // of its own.
    auto more = Scene().LoadNodes(nodes, "overlay.scene.json");
    errors.insert(errors.end(), more.begin(), more.end());
    for (const auto& e : errors) ADD_FAILURE() << e.ToString();

    Platform::Transform& t = Place().GetTransform();
    Platform::SceneObject* overlay = nullptr;
    // Looks through the scene's objects by name, since the overlay is still inactive here.
    Scene().ForEachObject([&](Platform::SceneObject& o) {
        if (o.Name() == "ScaleOverlay") overlay = &o;
    });
    ASSERT_NE(overlay, nullptr);
    // Only this overlay is switched on. The fixture's own handler stays below its inactive one, so
    // the pinches are handled once.
    overlay->SetActive(true);
    for (const auto& f : Pinch(200.0f, 308.0f)) Frame(f);
    ASSERT_NEAR(t.LocalScale().x, 1.2f, k_Close);
    EXPECT_TRUE(Platform::ClickButton("ScaleOverlay/Cancel"));
    EXPECT_NEAR(t.LocalScale().x, 1.0f, k_Close);
    // Cancelling did not end the session: a new pinch works without enabling the handler again.
    for (const auto& f : Pinch(200.0f, 308.0f)) Frame(f);
    EXPECT_TRUE(Platform::ClickButton("ScaleOverlay/Reset"));
    EXPECT_EQ(t.LocalScale(), glm::vec3(1.0f));
    EXPECT_TRUE(Platform::ClickButton("ScaleOverlay/Apply"));
    // The second entry of the Apply button has closed the overlay.
    EXPECT_FALSE(overlay->ActiveSelf());
}

} // namespace
