// The animation fixtures played in a running scene, captured and drawn at a quarter of a
// 1080 x 2340 phone screen, each at two clip times against its reference picture
// (goldens/animation-*.png), with a pixel check that fails when the pose is not drawn: boxes
// moved by LINEAR, STEP and CUBICSPLINE clips, a two-bone arm bent by its skin, a cube that
// morphs eight targets at once; and the bent arm's contact shadow.
#include "platform/app/screen.h"
#include "platform/ar/environment.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/scene_capture.h"
#include "platform/input/box_collider.h"
#include "platform/input/camera.h"
#include "platform/render/animation_player.h"
#include "platform/render/render_module.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"
#include "tests/platform/graphics/gl_suite.h"
#include "tests/platform/graphics/golden_check.h"
#include "tests/platform/render/animation_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

namespace {

using namespace Platform::Graphics;
using namespace AnimationFixtures;
using Platform::AnimationPlayer;
using Platform::SceneObject;

using GraphicsTest::k_Focal;
using GraphicsTest::k_Height;
using GraphicsTest::k_Width;
const glm::vec3 k_Red{0.8f, 0.15f, 0.1f}, k_Green{0.1f, 0.7f, 0.2f}, k_Blue{0.15f, 0.3f, 0.85f};

class AnimationGoldens : public GraphicsTest::GlSuite {
protected:
    AnimationGoldens() : m_Runtime(&m_Registry) {
        Platform::RenderModule::RegisterComponents(m_Registry);
        Platform::RenderModule::Install(m_Runtime);
        Platform::BoxCollider::Register(m_Registry);
        Platform::Screen::SetResolution(1080, 2340);
        AnimationPlayer::ForgetPlayedClips();
    }
    ~AnimationGoldens() override { Platform::Screen::Reset(); }

    // The main camera at `eye`, looking along +z.
    void Eye(glm::vec3 eye) {
        m_Eye = eye;
        SceneObject& camera = m_Runtime.ActiveScene().CreateObject("Eye");
        camera.SetTag(Platform::Camera::k_MainCameraTag);
        camera.AddComponent<Platform::Camera>();
        camera.GetTransform().SetPosition(eye);
    }
    // Loads the package and clones its asset `name` into the scene at `position`.
    SceneObject& Place(const GltfFile& file, const std::string& name, glm::vec3 position = glm::vec3(0.0f)) {
        std::string reason;
        auto bundle = Platform::AssetBundle::LoadFromMemory(file.Glb(), &reason);
        if (!bundle) throw std::runtime_error(reason);
        m_Bundles.push_back(bundle);
        auto asset = bundle->LoadAsset(name);
        if (!asset) throw std::runtime_error("no asset " + name);
        std::vector<Platform::LoadError> errors;
        SceneObject& placed = m_Runtime.ActiveScene().Instantiate(*asset, nullptr, &errors);
        for (const auto& e : errors) ADD_FAILURE() << e.ToString();
        placed.GetTransform().SetPosition(position);
        return placed;
    }
    void Frames(int count, float dt = 0.25f) {
        for (int i = 0; i < count; ++i) m_Runtime.Tick(dt);
    }
    Image Picture() { return renderer->Render(SceneCapture(nullptr).Capture(m_Runtime.ActiveScene(), 0.25f)); }

    // The pixel (x right, y up from the bottom) where a world point lands.
    glm::ivec2 At(glm::vec3 p) const {
        const glm::vec3 d = p - m_Eye;
        return {static_cast<int>(std::lround(k_Width * 0.5f + k_Focal * d.x / d.z)),
                static_cast<int>(std::lround(k_Height * 0.5f + k_Focal * d.y / d.z))};
    }
    static glm::ivec3 Pixel(const Image& image, glm::ivec2 p) {
        const std::uint8_t* c = image.At(p.x, image.Height - 1 - p.y);
        return {c[0], c[1], c[2]};
    }
    // Whether the world point shows something of `colour`'s hue: its largest channel leads.
    ::testing::AssertionResult Shows(const Image& image, glm::vec3 p, glm::vec3 colour) const {
        const glm::ivec2 at = At(p);
        const glm::ivec3 c = Pixel(image, at);
        const int lead = colour.r > colour.g && colour.r > colour.b ? 0 : colour.g > colour.b ? 1 : 2;
        const bool shows = c[lead] > c[(lead + 1) % 3] + 30 && c[lead] > c[(lead + 2) % 3] + 30;
        if (shows) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << at.x << ", " << at.y << ") of (" << p.x << ", " << p.y << ", " << p.z
                                             << ") is (" << c.r << ", " << c.g << ", " << c.b << ")";
    }

    Platform::ComponentRegistry m_Registry;
    Platform::Runtime m_Runtime;
    std::vector<std::shared_ptr<Platform::AssetBundle>> m_Bundles;
    glm::vec3 m_Eye{0.0f};
};

TEST_F(AnimationGoldens, BoxesMovedByLinearStepAndCubicClips) {
    Eye({0.5f, 2.5f, -12.0f});
    const auto mover = [](glm::vec3 colour) {
        GltfFile file = MoverFile({{"components", json::array({{{"type", "AnimationPlayer"}, {"Autoplay", false}}})}});
        AddBox(file, 1, 0.6f, colour);
        return file;
    };
    // Slide (red) at x = -2, Hop (green) at 0, Ease (blue) at 2.
    const glm::vec3 slide(-2, 0, 0), hop(0, 0, 0), ease(2, 0, 0);
    Place(mover(k_Red), "Stage", slide).GetComponent<AnimationPlayer>()->Play("Slide", false);
    Place(mover(k_Green), "Stage", hop).GetComponent<AnimationPlayer>()->Play("Hop", false);
    Place(mover(k_Blue), "Stage", ease).GetComponent<AnimationPlayer>()->Play("Ease", false);

    Frames(2); // 0.5 s
    const Image early = Picture();
    TestSupport::CheckGolden(early, "animation-movers-0.5s");
    EXPECT_TRUE(Shows(early, slide + glm::vec3(0.5f, 0, 0), k_Red));
    EXPECT_TRUE(Shows(early, hop, k_Green)) << "a step clip holds its first key until the second";
    EXPECT_TRUE(Shows(early, ease + glm::vec3(0.75f, 0, 0), k_Blue));
    EXPECT_TRUE(Shows(early, ease + glm::vec3(0.95f, 0, 0), k_Blue)) << "the cubic clip is ahead of a linear one";

    Frames(4); // 1.5 s
    const Image late = Picture();
    TestSupport::CheckGolden(late, "animation-movers-1.5s");
    EXPECT_TRUE(Shows(late, slide + glm::vec3(1, 1, 0), k_Red));
    EXPECT_FALSE(Shows(late, slide, k_Red));
    EXPECT_TRUE(Shows(late, hop + glm::vec3(0, 5, 0), k_Green));
    EXPECT_FALSE(Shows(late, hop, k_Green));
    EXPECT_TRUE(Shows(late, ease + glm::vec3(1, 0, 0), k_Blue));
}

TEST_F(AnimationGoldens, ASkinnedArmBendsAtItsElbow) {
    Eye({1.0f, 0.5f, -4.0f});
    SceneObject& rig = Place(ArmBarFile(k_Green), "Rig");
    rig.GetComponent<AnimationPlayer>()->Play("Bend", false);
    // A point on the forearm, `along` metres from the elbow, with the elbow turned by `degrees`.
    const auto forearm = [](float along, float degrees) {
        const float a = glm::radians(degrees);
        return glm::vec3(1 + along * std::cos(a), along * std::sin(a), 0);
    };

    Frames(2); // 0.5 s: 45 degrees
    const Image half = Picture();
    TestSupport::CheckGolden(half, "animation-arm-0.5s");
    EXPECT_TRUE(Shows(half, {0.4f, 0, 0}, k_Green)) << "the upper arm stays";
    EXPECT_TRUE(Shows(half, forearm(0.85f, 45), k_Green));
    EXPECT_FALSE(Shows(half, forearm(0.85f, 0), k_Green)) << "the tip left its bind pose";

    Frames(2); // 1 s: 90 degrees
    const Image bent = Picture();
    TestSupport::CheckGolden(bent, "animation-arm-1s");
    EXPECT_TRUE(Shows(bent, forearm(0.85f, 90), k_Green));
    EXPECT_FALSE(Shows(bent, forearm(0.85f, 0), k_Green));
    EXPECT_FALSE(Shows(bent, forearm(0.85f, 45), k_Green));

    // On a floor, its contact shadow lies under the bent arm, not under its bind pose (and not
    // where its mesh node stands).
    auto floor = std::make_shared<Platform::Ar::Environment>();
    Platform::Ar::PlaneDesc plane;
    plane.Pose.Position = {1, -0.5f, 0};
    plane.Extent = {10, 10};
    floor->Planes.push_back(plane);
    const FrameScene frame = SceneCapture(floor).Capture(m_Runtime.ActiveScene(), 0.25f);
    ASSERT_EQ(frame.Shadows.size(), 1u);
    ASSERT_EQ(frame.Shadows[0].Parts.size(), 1u);
    const auto& part = frame.Shadows[0].Parts[0];
    EXPECT_NEAR(part.Min.x, 0.0f, 0.02f);
    EXPECT_NEAR(part.Max.x, 1.15f, 0.02f) << "the forearm stands up from the elbow";
    EXPECT_NEAR(part.Bottom, -0.15f, 0.02f);
}

TEST_F(AnimationGoldens, ACubeMorphsEightTargetsAtOnce) {
    Eye({0.5f, 3.5f, -9.0f});
    GltfFile file = MorphCubeFile();
    file.Json["meshes"][0]["primitives"][0]["material"] = AddColour(file, k_Blue);
    Place(file, "Cube");
    // Corner 7 ((1, 1, 1)) rises by 8 at full weight, corner 3 ((1, 1, 0)) by 4: a point a
    // little inside the edge between them on the cube's right (its bottom rises too, by 2 to 6).
    const auto rightEdge = [](float weight, float depth) { return glm::vec3(0.97f, 1 + weight * (4 + 4 * depth) - 0.1f, depth); };
    // Its clip autoplays: the weights are the clip's time.
    for (const auto& [frames, weight, golden] :
         {std::tuple{1, 0.25f, "animation-morph-0.25s"}, {2, 0.75f, "animation-morph-0.75s"}}) {
        Frames(frames);
        const Image image = Picture();
        TestSupport::CheckGolden(image, golden);
        EXPECT_TRUE(Shows(image, rightEdge(weight, 0.5f), k_Blue)) << "weight " << weight;
        EXPECT_FALSE(Shows(image, glm::vec3(0.97f, 1 + 8 * weight + 0.3f, 1), k_Blue)) << "above corner 7, weight " << weight;
        EXPECT_FALSE(Shows(image, {0.5f, 0.2f, 0}, k_Blue)) << "the bottom rose with its corners, weight " << weight;
    }
}

} // namespace
