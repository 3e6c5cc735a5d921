#include "platform/render/animation_player.h"

#include "animation_fixtures.h"
#include "platform/app/application.h"
#include "platform/app/frame_clock.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/input/box_collider.h"
#include "platform/log/log.h"
#include "platform/render/animation_sampler.h"
#include "platform/render/animator.h"
#include "platform/render/render_module.h"
#include "platform/render/skinned_mesh.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

namespace Platform {
namespace {

using namespace AnimationFixtures;
using ::testing::HasSubstr;

::testing::AssertionResult Near(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-4f) {
    if (glm::all(glm::epsilonEqual(actual, expected, tolerance))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x
                                         << ", " << expected.y << ", " << expected.z << ")";
}

class AnimationPlayerTest : public ::testing::Test {
protected:
    AnimationPlayerTest() : m_Runtime(&m_Registry) {
        RenderModule::RegisterComponents(m_Registry);
        RenderModule::Install(m_Runtime);
        BoxCollider::Register(m_Registry);
        FrameClock::Instance().Reset();
        Application::NoteFocus(true);
        AnimationPlayer::ForgetPlayedClips();
    }
    ~AnimationPlayerTest() override { Application::NoteFocus(true); }

    // Loads the package and clones its asset `name` into the scene.
    SceneObject& Place(const GltfFile& file, const std::string& name) {
        std::string reason;
        m_Bundle = AssetBundle::LoadFromMemory(file.Glb(), &reason);
        EXPECT_TRUE(m_Bundle) << reason;
        if (!m_Bundle) throw std::runtime_error(reason);
        auto asset = m_Bundle->LoadAsset(name);
        EXPECT_TRUE(asset);
        std::vector<LoadError> errors;
        SceneObject& placed = m_Runtime.ActiveScene().Instantiate(*asset, nullptr, &errors);
        for (const auto& e : errors) ADD_FAILURE() << e.ToString();
        return placed;
    }

    void Frames(int count, float dt = 0.25f) {
        for (int i = 0; i < count; ++i) m_Runtime.Tick(dt);
    }

    static glm::vec3 LocalPosition(SceneObject& root, const char* path) {
        SceneObject* found = root.FindChild(path);
        EXPECT_NE(found, nullptr) << path;
        return found ? found->GetTransform().LocalPosition() : glm::vec3(NAN);
    }

    ComponentRegistry m_Registry;
    Runtime m_Runtime;
    std::shared_ptr<AssetBundle> m_Bundle;
};

TEST(AnimationSampling, InterpolatesAsGltfSays) {
    AnimationSampler linear{{0, 1, 3}, {0, 10, 30}, 1, AnimationInterpolation::Linear};
    AnimationSampler step{{0, 1, 3}, {0, 10, 30}, 1, AnimationInterpolation::Step};
    // in-tangent, value, out-tangent per key: 0 -> 1 over 2 s, leaving with slope 3.
    AnimationSampler cubic{{1, 3}, {0, 0, 3, 0, 1, 0}, 1, AnimationInterpolation::CubicSpline};
    struct Case {
        const AnimationSampler* Sampler;
        float Time;
        float Expected;
    };
    const Case cases[] = {
        {&linear, -1, 0},
        {&linear, 0.5f, 5},
        {&linear, 2, 20},
        {&linear, 3, 30},
        {&linear, 9, 30},
        {&step, 0.99f, 0},
        {&step, 1, 10},
        {&step, 2.9f, 10},
        {&step, 3.5f, 30},
        {&cubic, 0, 0},
        // u = 0.5, interval 2: h00 0.5 * 0 + h10 (0.125 * 2) * 3 + h01 0.5 * 1 + h11 * 0.
        {&cubic, 2, 1.25f},
        {&cubic, 3, 1},
    };
    for (const Case& c : cases) {
        float out = NAN;
        std::uint32_t cursor = 0;
        AnimationSampling::Sample(*c.Sampler, c.Time, false, &out, cursor);
        EXPECT_NEAR(out, c.Expected, 1e-5f) << "time " << c.Time;
    }
    // Sampling backwards with a stale cursor finds the right keys too.
    std::uint32_t cursor = 1;
    float out = 0;
    AnimationSampling::Sample(linear, 0.5f, false, &out, cursor);
    EXPECT_NEAR(out, 5, 1e-5f);
}

TEST(AnimationSampling, RotationsTakeTheShortArc) {
    // From none to 90 degrees about y, the second key written as its negative (the same rotation).
    const float s = std::sqrt(0.5f);
    AnimationSampler turn{{0, 1}, {0, 0, 0, 1, 0, -s, 0, -s}, 4, AnimationInterpolation::Linear};
    float q[4];
    std::uint32_t cursor = 0;
    AnimationSampling::Sample(turn, 0.5f, true, q, cursor);
    const glm::quat half(q[3], q[0], q[1], q[2]);
    EXPECT_NEAR(glm::degrees(glm::angle(half)), 45.0f, 1e-3f);
    EXPECT_NEAR(glm::length(half), 1.0f, 1e-6f);
}

TEST_F(AnimationPlayerTest, ALinearTranslationClipAutoplaysOnALoopFromPlacing) {
    SceneObject& stage = Place(MoverFile(), "Stage");
    AnimationPlayer* player = stage.GetComponent<AnimationPlayer>();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->Clips().size(), 5u);
    EXPECT_FLOAT_EQ(player->Clips()[0]->Duration, 2.0f);
    Frames(2); // 0.5 s
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {0.5f, 0, 0}));
    Frames(4); // 1.5 s
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {1, 1, 0}));
    Frames(5); // 2.75 s: the loop is 0.75 s into its second round
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {0.75f, 0, 0}));
    EXPECT_EQ(AnimationPlayer::PlayedClips(), std::vector<std::string>{"Slide"});
}

TEST_F(AnimationPlayerTest, StepCubicAndRotationClipsPlayedOnceHoldTheirLastPose) {
    SceneObject& stage =
        Place(MoverFile({{"components", json::array({{{"type", "AnimationPlayer"}, {"Autoplay", false}}})}}), "Stage");
    AnimationPlayer* player = stage.GetComponent<AnimationPlayer>();
    ASSERT_NE(player, nullptr);
    Frames(1);
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {0, 0, 0})) << "autoplay is off";

    ASSERT_TRUE(player->Play("Hop", false));
    Frames(3); // 0.75 s
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {0, 0, 0}));
    Frames(1); // 1 s
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {0, 5, 0}));

    ASSERT_TRUE(player->Play("Ease", false));
    Frames(2); // u = 0.5: 0.5 from the values, 0.25 from the out-tangent of 2
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {0.75f, 0, 0}));
    Frames(8); // past its end: held at 1
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {1, 0, 0}));
    EXPECT_EQ(player->ClipTime(AnimationPlayer::k_AutoplaySlot), 1.0f);

    ASSERT_TRUE(player->Play("Turn", false));
    Frames(2);
    EXPECT_NEAR(stage.FindChild("Mover")->GetTransform().LocalEulerAngles().y, 45.0f, 1e-3f);

    // The clone's root stays where the viewer put it.
    stage.GetTransform().SetLocalPosition({7, 0, 0});
    ASSERT_TRUE(player->Play("Drift", false));
    Frames(2);
    EXPECT_TRUE(Near(stage.GetTransform().LocalPosition(), {7, 0, 0}));

    ScopedLogCapture capture;
    EXPECT_FALSE(player->Play("Fly", false));
    EXPECT_TRUE(capture.Contains("no clip named \"Fly\""));
}

TEST_F(AnimationPlayerTest, LosingTheFocusPausesPlayback) {
    SceneObject& stage = Place(MoverFile(), "Stage");
    Frames(2);
    m_Runtime.BroadcastFocus(false);
    Frames(4);
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {0.5f, 0, 0}));
    m_Runtime.BroadcastFocus(true);
    Frames(2);
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {1, 0, 0}));
}

TEST_F(AnimationPlayerTest, AnAnimatorStatePlaysItsClipAndStopsAutoplay) {
    // "Moving" names its clip; "Slide" plays by the state's own name; "Rest" has no clip.
    const json animator = {
        {"type", "Animator"},
        {"Controller",
         {{"Parameters", json::array({{{"Name", "Go"}, {"Type", "Int"}}})},
          {"Layers",
           json::array(
               {{{"Name", "Base"},
                 {"States", json::array({{{"Name", "Rest"}},
                                         {{"Name", "Moving"}, {"Clip", "Hop"}},
                                         {{"Name", "Slide"}, {"Loop", true}},
                                         {{"Name", "Lost"}, {"Clip", "Nope"}}})},
                 {"Transitions", json::array({
                                     {{"To", "Moving"},
                                      {"Conditions", json::array({{{"Parameter", "Go"}, {"Mode", "Equals"}, {"Threshold", 1}}})}},
                                     {{"To", "Slide"},
                                      {"Conditions", json::array({{{"Parameter", "Go"}, {"Mode", "Equals"}, {"Threshold", 2}}})}},
                                     {{"To", "Lost"},
                                      {"Conditions", json::array({{{"Parameter", "Go"}, {"Mode", "Equals"}, {"Threshold", 3}}})}},
                                 })}}})}}}};
    SceneObject& stage = Place(MoverFile({{"components", json::array({animator})}}), "Stage");
    Animator* machine = stage.GetComponent<Animator>();
    AnimationPlayer* player = stage.GetComponent<AnimationPlayer>();
    ASSERT_TRUE(machine && player);
    Frames(4);
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {0, 0, 0})) << "an animator turns autoplay off";
    EXPECT_EQ(player->PlayingClip(0), "");

    machine->SetInteger("Go", 1);
    Frames(4); // entered in the first of these frames: 1 s into "Hop"
    EXPECT_EQ(player->PlayingClip(0), "Hop");
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {0, 5, 0}));

    machine->SetInteger("Go", 2);
    Frames(10); // 2.5 s of a 2 s loop
    EXPECT_EQ(player->PlayingClip(0), "Slide");
    EXPECT_TRUE(Near(LocalPosition(stage, "Mover"), {0.5f, 0, 0}));

    ScopedLogCapture capture;
    machine->SetInteger("Go", 3);
    Frames(1);
    EXPECT_TRUE(capture.Contains("state \"Lost\" names the clip \"Nope\", which the package does not have"));
    EXPECT_EQ(player->PlayingClip(0), "");
}

TEST_F(AnimationPlayerTest, ASkinnedArmBendsOnTheCpuAndItsColliderFollows) {
    SceneObject& rig = Place(ArmFile(), "Rig");
    SceneObject* arm = rig.FindChild("Arm");
    ASSERT_NE(arm, nullptr);
    SkinnedMesh* skin = arm->GetComponent<SkinnedMesh>();
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->JointMatrices().size(), 2u);
    rig.GetComponent<AnimationPlayer>()->Play("Bend", false);

    auto world = [&](std::size_t vertex) {
        std::vector<glm::vec3> positions;
        EXPECT_TRUE(skin->BakeMesh(positions));
        return arm->GetTransform().TransformPoint(positions.at(vertex));
    };
    Frames(1, 0.0f);
    EXPECT_TRUE(Near(world(2), {2, 0, 0})) << "the bind pose, wherever the mesh node stands";
    Frames(2); // 0.5 s: the elbow at 45 degrees
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(Near(world(0), {0, 0, 0}));
    EXPECT_TRUE(Near(world(2), {1 + h, h, 0}));
    Frames(2); // 1 s: at 90 degrees
    EXPECT_TRUE(Near(world(2), {1, 1, 0}));
    EXPECT_TRUE(Near(world(1), {1.25f, 0.25f, 0})) << "half on each bone";
    std::vector<glm::vec3> positions, normals;
    ASSERT_TRUE(skin->BakeMesh(positions, &normals));
    ASSERT_EQ(normals.size(), 3u);
    EXPECT_TRUE(Near(normals[0], {0, 1, 0}));
    EXPECT_TRUE(Near(normals[2], {-1, 0, 0})) << "turned with the elbow";
    EXPECT_TRUE(Near(normals[1], glm::normalize(glm::vec3(-0.5f, 0.5f, 0)))) << "blended and normalised";

    // The collider fitted to the bent arm, in the mesh node's space.
    BoxCollider* box = arm->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Near(box->Size(), {1.25f, 1, 0}));
    EXPECT_TRUE(Near(arm->GetTransform().TransformPoint(box->Center()), {0.625f, 0.5f, 0}));
}

TEST_F(AnimationPlayerTest, AMorphingCubeBlendsEightTargetsAtOnce) {
    SceneObject& cube = Place(MorphCubeFile(), "Cube");
    SkinnedMesh* morph = cube.GetComponent<SkinnedMesh>();
    ASSERT_NE(morph, nullptr);
    ASSERT_EQ(morph->MorphTargetCount(), 8u);
    Frames(2); // 0.5 s: every weight at 0.5
    for (float w : morph->MorphWeights()) EXPECT_FLOAT_EQ(w, 0.5f);
    std::vector<glm::vec3> positions;
    ASSERT_TRUE(morph->BakeMesh(positions));
    const auto corners = CubeCorners();
    ASSERT_EQ(positions.size(), 8u);
    for (std::size_t t = 0; t < 8; ++t)
        EXPECT_TRUE(Near(positions[t], corners[t] + glm::vec3(0, 0.5f * static_cast<float>(t + 1), 0))) << "corner " << t;
    Frames(2); // 1 s (the loop's end is its start again)
    ASSERT_TRUE(morph->BakeMesh(positions));
    EXPECT_TRUE(Near(positions[7], corners[7]));
}

} // namespace
} // namespace Platform
