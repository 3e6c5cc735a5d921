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

#ifdef ORVANTO_HAS_DRACO
#include "tests/platform/bundle/draco_writer.h"
#endif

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

    // The deformed mesh of `file`'s asset `asset` (on its child `path`, or on the root) as `clip`
    // plays once: its vertices in the world, and its normals, at 0, 0.5 and 1 s.
    std::vector<std::vector<glm::vec3>> Poses(const GltfFile& file, const char* asset, const char* clip, const char* path,
                                              std::vector<std::vector<glm::vec3>>* normals) {
        SceneObject& root = Place(file, asset);
        SceneObject* object = *path ? root.FindChild(path) : &root;
        SkinnedMesh* deformed = object ? object->GetComponent<SkinnedMesh>() : nullptr;
        if (!deformed) {
            ADD_FAILURE() << "no deformed mesh at \"" << path << "\"";
            return {};
        }
        root.GetComponent<AnimationPlayer>()->Play(clip, false);
        std::vector<std::vector<glm::vec3>> poses;
        for (int frames : {0, 2, 2}) {
            frames ? Frames(frames) : Frames(1, 0.0f);
            std::vector<glm::vec3> positions, turned;
            EXPECT_TRUE(deformed->BakeMesh(positions, normals ? &turned : nullptr));
            for (glm::vec3& p : positions) p = object->GetTransform().TransformPoint(p);
            poses.push_back(std::move(positions));
            if (normals) normals->push_back(std::move(turned));
        }
        return poses;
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

// A model whose only node moves (an object animation, a turntable): the whole-scene asset holds
// the node below a node of the package's name, which the viewer places; the node plays its clip.
TEST_F(AnimationPlayerTest, ASingleNodeModelPlaysItsRootClipBelowWhereTheViewerPlacedIt) {
    GltfFile file;
    file.Json["nodes"] = json::array({{{"name", "Block"}, {"translation", {0, 0.5, 0}}}});
    file.Json["scenes"] = json::array({{{"name", "block"}, {"nodes", {0}}}});
    AddBox(file, 0, 0.2f, {1, 0, 0});
    AddClip(file, "Bob", 0, "translation", "LINEAR", {0, 2}, {0, 0, 0, 0, 2, 0}, "VEC3", 2);
    AddClip(file, "Slide", 0, "translation", "LINEAR", {0, 1}, {0, 0, 0, 4, 0, 0}, "VEC3", 2);

    SceneObject& placed = Place(file, "block");
    EXPECT_EQ(placed.Name(), "block");
    placed.GetTransform().SetPosition({5, 0, -1}); // where the viewer puts it
    SceneObject* block = placed.FindChild("Block");
    ASSERT_NE(block, nullptr);
    AnimationPlayer* player = placed.GetComponent<AnimationPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->NodeObject(0), block);
    Frames(2); // 0.5 s
    EXPECT_EQ(player->PlayingClip(AnimationPlayer::k_AutoplaySlot), "Bob");
    EXPECT_TRUE(Near(block->GetTransform().Position(), {5, 0.5f, -1}));
    Frames(4); // 1.5 s
    EXPECT_TRUE(Near(block->GetTransform().Position(), {5, 1.5f, -1}));
    EXPECT_TRUE(Near(placed.GetTransform().Position(), {5, 0, -1})) << "the viewer's place is kept";

    // The author's choice of clip, on the model's root, holds as well.
    file.Json["nodes"][0]["extras"] = {{"components", json::array({{{"type", "AnimationPlayer"}, {"AutoplayClip", "Slide"}}})}};
    SceneObject& chosen = Place(file, "block");
    Frames(2);
    EXPECT_EQ(chosen.GetComponent<AnimationPlayer>()->PlayingClip(AnimationPlayer::k_AutoplaySlot), "Slide");
    EXPECT_TRUE(Near(chosen.FindChild("Block")->GetTransform().LocalPosition(), {2, 0, 0}));
    EXPECT_EQ(chosen.FindChild("Block")->GetComponent<AnimationPlayer>(), nullptr);

    // The node's own asset is the clone's root: its place stays the viewer's.
    SceneObject& own = Place(file, "Block");
    own.GetTransform().SetPosition({-3, 0, 0});
    Frames(2);
    EXPECT_EQ(own.GetComponent<AnimationPlayer>()->PlayingClip(AnimationPlayer::k_AutoplaySlot), "Slide");
    EXPECT_TRUE(Near(own.GetTransform().Position(), {-3, 0, 0}));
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

#ifdef ORVANTO_HAS_DRACO
// The arm bar with POSITION, NORMAL, JOINTS_0 and WEIGHTS_0 in a Draco stream bends as the
// uncompressed bar does, in both of Draco's encodings; the encoder merges the bar's repeated
// vertices and edgebreaker renumbers them, so each vertex is found in the plain bar by its bind
// position, and the joints and weights must have stayed with it.
TEST_F(AnimationPlayerTest, ADracoCompressedSkinBendsAsTheUncompressedOne) {
    const glm::vec3 colour(0.2f, 0.8f, 0.2f);
    std::vector<std::vector<glm::vec3>> plainNormals;
    const auto plain = Poses(ArmBarFile(colour), "Rig", "Bend", "Arm", &plainNormals);
    // What quantization moves a vertex by: half a step of the bar's 2 units in 14 bits, and a
    // weight's half step of 12 bits times the at most 2 units between the bones' placings of it.
    const float tolerance = 1.0f / ((1 << 14) - 1) + 2.0f * (0.5f / ((1 << 12) - 1)) * 2.0f;
    for (auto method : {draco::MESH_EDGEBREAKER_ENCODING, draco::MESH_SEQUENTIAL_ENCODING}) {
        SCOPED_TRACE(method == draco::MESH_EDGEBREAKER_ENCODING ? "edgebreaker" : "sequential");
        GltfFile file = ArmBarFile(colour);
        ASSERT_EQ(CompressWithDraco(file, 0, 0, {.Method = method, .Deduplicate = true}), 18u) << "9 x 2 distinct corners";
        std::vector<std::vector<glm::vec3>> normals;
        const auto draco = Poses(file, "Rig", "Bend", "Arm", &normals);
        ASSERT_EQ(draco.size(), plain.size());
        ASSERT_EQ(draco[0].size(), 18u);
        for (std::size_t v = 0; v < draco[0].size(); ++v) {
            std::size_t same = 0;
            for (std::size_t p = 1; p < plain[0].size(); ++p)
                if (glm::length(plain[0][p] - draco[0][v]) < glm::length(plain[0][same] - draco[0][v])) same = p;
            ASSERT_TRUE(Near(draco[0][v], plain[0][same], tolerance)) << "vertex " << v << " is not a corner of the bar";
            for (std::size_t pose = 1; pose < plain.size(); ++pose) {
                ASSERT_EQ(normals[pose].size(), draco[pose].size());
                EXPECT_TRUE(Near(draco[pose][v], plain[pose][same], tolerance)) << "vertex " << v << ", pose " << pose;
                EXPECT_TRUE(Near(normals[pose][v], plainNormals[pose][same], 0.01f)) << "normal " << v << ", pose " << pose;
            }
        }
    }
    // At 1 s the elbow is at 90 degrees: the bar's last corner, (1.75, 0.15) in the bind pose, is up.
    EXPECT_TRUE(Near(plain.back().back(), {0.85f, 0.75f, 0})) << "the bar bends";
}

// Morph targets are indexed by the source's vertex order, which Draco's sequential encoding keeps:
// the cube's corners, Draco-compressed, blend as the plain cube's do.
TEST_F(AnimationPlayerTest, ASequentiallyDracoCompressedCubeMorphsAsTheUncompressedOne) {
    const auto plain = Poses(MorphCubeFile(), "Cube", "Breathe", "", nullptr);
    GltfFile file = MorphCubeFile();
    ASSERT_EQ(CompressWithDraco(file, 0, 0, {.Method = draco::MESH_SEQUENTIAL_ENCODING}), 8u);
    const auto draco = Poses(file, "Cube", "Breathe", "", nullptr);
    ASSERT_EQ(draco.size(), plain.size());
    for (std::size_t pose = 0; pose < plain.size(); ++pose) {
        ASSERT_EQ(draco[pose].size(), 8u);
        for (std::size_t v = 0; v < 8; ++v)
            EXPECT_TRUE(Near(draco[pose][v], plain[pose][v], 1.0f / ((1 << 14) - 1))) << "corner " << v << ", pose " << pose;
    }
    EXPECT_TRUE(Near(plain[1][7], CubeCorners()[7] + glm::vec3(0, 4, 0))) << "corner 7 half way to its target";
}
#endif

} // namespace
} // namespace Platform
