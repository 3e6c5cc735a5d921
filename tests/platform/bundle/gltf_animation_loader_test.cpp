/*
 * Builds small glTF files in memory, loads them as packages and checks what comes out: clips,
 * skins, morph targets, node templates and inspection reports. A typical test takes a fixture,
 * edits its JSON or adds accessors, and only then serialises it through Load, so an edit made
 * after that call would have no effect. Successful loads are read through the bundle's assets and
 * templates, while refused ones must return nothing and leave a reason that names the place. The
 * table tests build a new fixture for each case, so that one edit can't leak into the next.
 */
#include "platform/bundle/asset_bundle.h"

#include "platform/bundle/package_inspector.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

#include "tests/platform/render/animation_fixtures.h"
#include "tests/platform/scene/test_components.h"

#ifdef ORVANTO_HAS_DRACO
#include "tests/platform/bundle/draco_writer.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

using namespace Platform;
using namespace AnimationFixtures;
using BundleTest::k_UByte;
using BundleTest::k_UInt;
using ::testing::HasSubstr;
using ::testing::Not;

// glTF's component type code for signed 16-bit integers, used below for rotations and for
// deliberately misplaced key values.
constexpr int k_SignedShort = 5122;

namespace {

// Serialises the file as it stands now, so edits to its JSON must come before the call. A null
// result means the package was refused, and the text in reason then says why; the tests print it
// or match it.
std::shared_ptr<AssetBundle> Load(const GltfFile& file, std::string* reason) {
    return AssetBundle::LoadFromMemory(file.Glb(), reason);
}

// Takes three fixtures through the loader, one for each kind of deformation: moving nodes, a
// skinned mesh and a morphing mesh. The checks go by index, so the order of clips, nodes and
// targets in the fixtures matters here.
TEST(GltfAnimationLoader, KeepsClipsSkinsAndDeformedVertexData) {
    std::string reason;
    auto mover = Load(MoverFile(), &reason);
    ASSERT_TRUE(mover) << reason;
    const auto& clips = mover->Assets()->Animations;
    ASSERT_EQ(clips.size(), 5u);
    EXPECT_EQ(clips[0]->Name, "Slide");
    // The length of a clip is the time of its last key: Slide has keys at 0, 1 and 2.
    EXPECT_FLOAT_EQ(clips[0]->Duration, 2.0f);
    ASSERT_EQ(clips[2]->Samplers.size(), 1u);
    EXPECT_EQ(clips[2]->Samplers[0].Interpolation, AnimationInterpolation::CubicSpline);
    // A cubic spline key stores an in-tangent, a value and an out-tangent. For a translation that
    // is 3 x 3 = 9 floats, so 18 values are two keys.
    EXPECT_EQ(clips[2]->Samplers[0].Values.size(), 18u);
    EXPECT_EQ(clips[3]->Channels[0].Path, AnimationPath::Rotation);
    // The channel keeps the index of the glTF node, the same number that a template node carries
    // as SourceIndex.
    EXPECT_EQ(clips[3]->Channels[0].Node, 1);
    // The asset's root gets the player that binds the clone's nodes.
    auto stage = mover->LoadAsset("Stage");
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->Root.Components.back()["type"], "AnimationPlayer");
    EXPECT_EQ(stage->Root.Children.at(0).SourceIndex, 1);
    // Slide alone decodes to three key times and nine translation floats, 48 bytes. It is a lower
    // bound because the other clips count too; what matters is that animation data is part of the
    // sum.
    EXPECT_GE(mover->DecodedBytes(), (3 + 9) * sizeof(float));

    auto arm = Load(ArmFile(), &reason);
    ASSERT_TRUE(arm) << reason;
    ASSERT_EQ(arm->Assets()->Skins.size(), 1u);
    const Skin& skin = *arm->Assets()->Skins[0];
    // Joints are glTF node indices. The vertex data below uses positions in this list instead, so
    // joint 1 of a vertex means node 2.
    EXPECT_EQ(skin.Joints, (std::vector<int>{1, 2}));
    // glm matrices are indexed by column, so [1][3][0] is the second joint's matrix, translation
    // column, x.
    EXPECT_FLOAT_EQ(skin.InverseBindMatrices[1][3][0], -1.0f);
    const Mesh& mesh = *arm->Assets()->Meshes[0];
    ASSERT_EQ(mesh.Joints.size(), 3u);
    EXPECT_EQ(mesh.Joints[1], glm::u16vec4(0, 1, 0, 0));
    EXPECT_EQ(mesh.Weights[1], glm::vec4(0.5f, 0.5f, 0, 0));
    auto rig = arm->LoadAsset("Rig");
    // SkinIndex sits on the node that draws the mesh, not on the joints, and counts from 0 in the
    // asset's skin list.
    EXPECT_EQ(rig->Root.Children.at(1).SkinIndex, 0);
    // The author's own player entry (autoplay off) is the only one.
    EXPECT_EQ(rig->Root.Components.size(), 1u);

    auto cube = Load(MorphCubeFile(), &reason);
    ASSERT_TRUE(cube) << reason;
    const Mesh& box = *cube->Assets()->Meshes[0];
    ASSERT_EQ(box.Targets.size(), 8u);
    // glTF morph targets hold displacements from the base positions, so this is how far target 7
    // moves vertex 7, not where the vertex ends up.
    EXPECT_EQ(box.Targets[7].Positions[7], glm::vec3(0, 8, 0));
    // One default weight for each target. With zeros the cube keeps its base shape until something
    // sets the weights.
    EXPECT_EQ(box.TargetWeights, std::vector<float>(8, 0.0f));
}

TEST(GltfAnimationLoader, WeightsAreNormalisedAndChannelsWithoutANodeOrOnAPointerIgnored) {
    GltfFile file = ArmFile();
    // Three vertices of four weights. The first sums to 2 and becomes 1; the second sums to 0.4,
    // so each 0.2 becomes 0.5; the third sums to 0 and can't be divided by its sum.
    const std::vector<float> weights = {2, 0, 0, 0, 0.2f, 0.2f, 0, 0, 0, 0, 0, 0};
    // Floats adds a new accessor and returns its index, so pointing the attribute at it replaces
    // the fixture's own weights.
    file.Json["meshes"][0]["primitives"][0]["attributes"]["WEIGHTS_0"] = Floats(file, weights, 3, "VEC4");
    // glTF lets a channel leave out its target node. Such a channel has nothing to move, and it
    // must be dropped without failing the package.
    file.Json["animations"][0]["channels"].push_back({{"sampler", 0}, {"target", {{"path", "rotation"}}}});
    // KHR_animation_pointer's targets, used but not required, are not read either.
    file.Json["animations"][0]["channels"].push_back({{"sampler", 0}, {"target", {{"node", 2}, {"path", "pointer"}}}});
    std::string reason;
    auto bundle = Load(file, &reason);
    ASSERT_TRUE(bundle) << reason;
    const Mesh& mesh = *bundle->Assets()->Meshes[0];
    EXPECT_EQ(mesh.Weights[0], glm::vec4(1, 0, 0, 0));
    EXPECT_EQ(mesh.Weights[1], glm::vec4(0.5f, 0.5f, 0, 0));
    EXPECT_EQ(mesh.Weights[2], glm::vec4(0.0f)) << "no weight: the vertex stays put";
    // Both channels pushed above are gone and the fixture's own one is left.
    EXPECT_EQ(bundle->Assets()->Animations[0]->Channels.size(), 1u);
}

// The whole-scene asset of a single root is that root's own template, unless the root has a
// place of its own that the viewer's placing would overwrite: then a node of the package's name
// holds it, as for several roots. The morphing cube "Cube" (with weights clip "Breathe") gets a
// child "Lid"; each case changes its root.
TEST(GltfAnimationLoader, ASingleRootWithATransformOrChannelsOfItsOwnIsHeldByANodeOfThePackagesName) {
    using Edit = std::function<void(GltfFile&)>;
    // One edit of the root and what the two assets should then look like. Position, Scale and
    // Angle describe the model's root node wherever it ends up, not the node that may hold it.
    struct Case {
        const char* Name;
        // Runs after the child "Lid" has been added, just before the file is serialised.
        Edit Change;
        const char* WholeRoot; // the whole-scene asset's root; "Cube" when it is the root's own template
        glm::vec3 Position, Scale;
        float Angle; // of the root's rotation, in degrees
    };
    // Sine and cosine of 45 degrees, half the 90 degree turn that the quaternion below describes.
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {"identity", [](GltfFile& f) { f.Json.erase("animations"); }, "Cube", glm::vec3(0.0f), glm::vec3(1.0f), 0.0f},
        {"only a weights clip", [](GltfFile&) {}, "Cube", glm::vec3(0.0f), glm::vec3(1.0f), 0.0f},
        {"identity matrix",
         [](GltfFile& f) {
             f.Json.erase("animations");
             // A matrix counts by its value, not by its presence: the identity decomposes to no
             // move, no turn and scale 1, so the root needs no holder.
             f.Json["nodes"][0]["matrix"] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
         },
         "Cube", glm::vec3(0.0f), glm::vec3(1.0f), 0.0f},
        {"gltfpack's dequantization",
         [](GltfFile& f) {
             // An offset and a tiny scale that turn quantized integers back into model units. If a
             // viewer placed the model by overwriting this root, the model would become huge,
             // hence the holder.
             f.Json["nodes"][0]["translation"] = {-0.22, 0, -0.22};
             f.Json["nodes"][0]["scale"] = {2.5e-5, 2.5e-5, 2.5e-5};
         },
         "cube",
         {-0.22f, 0, -0.22f},
         glm::vec3(2.5e-5f),
         0.0f},
        {"Z-up turned Y-up",
         [s](GltfFile& f) {
             // glTF writes quaternions as x, y, z, w, so this is a turn of -90 degrees about x.
             // The expected angle is +90 because glm::angle gives the size of the turn and leaves
             // its direction to the axis.
             f.Json["nodes"][0]["rotation"] = {-s, 0, 0, s};
         },
         "cube", glm::vec3(0.0f), glm::vec3(1.0f), 90.0f},
        {"a root translation clip",
         [](GltfFile& f) {
             // The rest pose is still the identity, but the clip writes the root's translation
             // while it plays, which would fight with the viewer's own placing. A channel is
             // therefore reason enough for a holder.
             AddClip(f, "Bob", 0, "translation", "LINEAR", {0, 1}, {0, 0, 0, 0, 1, 0}, "VEC3", 2);
         },
         "cube", glm::vec3(0.0f), glm::vec3(1.0f), 0.0f},
        {"a root scale clip",
         [](GltfFile& f) {
             // The same holds for scale, and for STEP keys as well as LINEAR ones.
             AddClip(f, "Grow", 0, "scale", "STEP", {0, 1}, {1, 1, 1, 2, 2, 2}, "VEC3", 2);
         },
         "cube", glm::vec3(0.0f), glm::vec3(1.0f), 0.0f},
        {"a root named as the package",
         [](GltfFile& f) {
             // The scene's name becomes the package's name, so here the package and its root are
             // both called "Cube". Both lookups below then ask for one name and get one template,
             // whose root keeps the translation although it would otherwise be held.
             f.Json["scenes"][0]["name"] = "Cube";
             f.Json["nodes"][0]["translation"] = {3, 0, 0};
         },
         "Cube",
         {3, 0, 0},
         glm::vec3(1.0f),
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GltfFile file = MorphCubeFile(); // only the weights clip "Breathe" on the root
        // Names node 1 before the next line adds it. The order is harmless, because the JSON is
        // not read until the file is serialised.
        file.Json["nodes"][0]["children"] = {1};
        file.Json["nodes"].push_back({{"name", "Lid"}});
        c.Change(file);
        std::string reason;
        auto bundle = Load(file, &reason);
        ASSERT_TRUE(bundle) << reason;
        // Asks the bundle for its name instead of spelling it out, since one case renames the
        // scene.
        const std::string package = bundle->Name();
        auto whole = bundle->LoadAsset(package);
        auto own = bundle->LoadAsset("Cube");
        ASSERT_TRUE(whole && own);
        EXPECT_EQ(whole->Root.Name, c.WholeRoot);
        // Package and root names differ by case alone, "cube" against "Cube", so the comparison
        // must stay case-sensitive for this to tell a holder from the root.
        const bool held = whole->Root.Name != "Cube";
        // Compares the two results themselves, so an unheld root must give the very same template
        // under both names, not an equal copy.
        EXPECT_EQ(whole == own, !held) << "unheld, the whole scene is the root's own template";
        ASSERT_EQ(whole->Root.Children.size(), 1u);
        // Steps past the holder if there is one, so the checks that follow apply to the model's
        // root in both situations.
        const TemplateNode& root = held ? whole->Root.Children[0] : whole->Root;
        EXPECT_EQ(root.Name, "Cube");
        EXPECT_EQ(root.SourceIndex, 0);
        ASSERT_EQ(root.Children.size(), 1u);
        EXPECT_EQ(root.Children[0].Name, "Lid");
        EXPECT_EQ(root.Position, c.Position);
        EXPECT_EQ(root.Scale, c.Scale);
        // The angle comes back through an inverse trigonometric function, so it is compared with a
        // tolerance while position and scale must match exactly.
        EXPECT_NEAR(glm::degrees(glm::angle(root.Rotation)), c.Angle, 1e-3f);
        if (held) {
            EXPECT_EQ(whole->Root.SourceIndex, -1) << "the holder is no node of the model";
            EXPECT_EQ(whole->Root.Position, glm::vec3(0.0f));
            // Each held case still has a clip, at least "Breathe", so there is a player to find. A
            // new held case that erases the animations would leave no last component to read here.
            EXPECT_EQ(whole->Root.Components.back()["type"], "AnimationPlayer");
            // The player moves up and is not doubled: two players would both drive the same nodes.
            EXPECT_TRUE(root.Components.empty()) << root.Components.dump();
        }
        // The root's own asset is as it always was.
        EXPECT_EQ(own->Root.Name, "Cube");
        EXPECT_EQ(own->Root.Position, c.Position);
    }
}

// An author's player on such a root (its autoplay choice) goes to the node that holds it, where it
// can move the root; the root's own asset keeps it where it was.
TEST(GltfAnimationLoader, TheAuthorsPlayerOnAHeldRootMovesToItsHolder) {
    GltfFile file = MoverFile(
        {{"components", json::array({{{"type", "AnimationPlayer"}, {"AutoplayClip", "Drift"}}, {{"type", "BoxCollider"}}})}});
    std::string reason;
    auto bundle = Load(file, &reason);
    ASSERT_TRUE(bundle) << reason;
    auto whole = bundle->LoadAsset("stage");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Root.Name, "stage") << "clip \"Drift\" moves the root";
    // The whole list is compared, so this also proves that no second, default player is added
    // beside the author's and that the AutoplayClip choice survives the move.
    EXPECT_EQ(whole->Root.Components, json::parse(R"([{"type": "AnimationPlayer", "AutoplayClip": "Drift"}])"));
    EXPECT_EQ(whole->Root.Children.at(0).Components, json::parse(R"([{"type": "BoxCollider"}])"));
    // In the root's own asset there is no holder, so the player and the collider are both still on
    // the root.
    EXPECT_EQ(bundle->LoadAsset("Stage")->Root.Components.size(), 2u);
}

// The node that holds such a root is no part of the paths inside: a reference written below the
// root resolves in the root's own asset and in the whole scene's alike.
TEST(GltfAnimationLoader, ReferencesBelowAHeldRootResolveInBothOfItsAssets) {
    GltfFile file = MorphCubeFile();
    file.Json["nodes"][0]["children"] = {1};
    // The translation is what makes the root a held one; without it both names would give the same
    // template and the test would prove nothing.
    file.Json["nodes"][0]["translation"] = {1, 0, 0};
    // The Door sits on the root itself and names its target by a path that starts below it, so
    // "Lid" must not need the holder's or the root's name in front.
    file.Json["nodes"][0]["extras"] = {{"components", json::array({{{"type", "Door"}, {"Target", "Lid"}}})}};
    file.Json["nodes"].push_back({{"name", "Lid"}});
    std::string reason;
    auto bundle = Load(file, &reason);
    ASSERT_TRUE(bundle) << reason;
    ComponentRegistry registry;
    Testing::RegisterTestComponents(registry);
    ScopedLogCapture quiet; // the registry knows no AnimationPlayer
    const PackageReport report = InspectPackage(*bundle, registry);
    // Looks just for complaints about the reference. Other problems, such as component types this
    // registry lacks, are let through.
    for (const std::string& problem : report.Problems) EXPECT_THAT(problem, Not(HasSubstr("Lid"))) << problem;

    Scene scene("test", &registry);
    // "Cube" is the root's own asset and "cube" the whole scene, where the root hangs below its
    // holder.
    for (const std::string asset : {"Cube", "cube"}) {
        SCOPED_TRACE(asset);
        SceneObject& clone = scene.Instantiate(*bundle->LoadAsset(asset));
        // The clone is the cube itself in the first asset and the holder in the second, where the
        // cube has to be looked up.
        SceneObject* cube = asset == "Cube" ? &clone : clone.FindChild("Cube");
        ASSERT_TRUE(cube);
        const auto* door = cube->GetComponent<Testing::Door>();
        ASSERT_TRUE(door);
        EXPECT_EQ(door->Target.Get(), cube->FindChild("Lid"));
        // Needed beside the comparison above, which would also pass if both the reference and the
        // lookup came back null.
        EXPECT_NE(door->Target.Get(), nullptr);
    }
}

TEST(GltfAnimationLoader, InspectionListsEachClipWithItsLengthAndChannels) {
    std::string reason;
    auto bundle = Load(MoverFile(), &reason);
    ASSERT_TRUE(bundle) << reason;
    ScopedLogCapture quiet; // the bare registry knows no component types
    ComponentRegistry registry;
    const PackageReport report = InspectPackage(*bundle, registry);
    ASSERT_EQ(report.Clips.size(), 5u);
    EXPECT_EQ(report.Clips[0].Name, "Slide");
    EXPECT_FLOAT_EQ(report.Clips[0].Length, 2.0f);
    // A channel reads as node path, animated property and interpolation, so a report can be
    // understood without the glTF indices.
    EXPECT_EQ(report.Clips[0].Channels, std::vector<std::string>{"Stage/Mover translation LINEAR"});
    EXPECT_EQ(report.Clips[2].Channels, std::vector<std::string>{"Stage/Mover translation CUBICSPLINE"});
    EXPECT_EQ(report.Clips[3].Channels, std::vector<std::string>{"Stage/Mover rotation LINEAR"});
    const std::string text = report.ToText();
    EXPECT_THAT(text, HasSubstr("clip \"Slide\": 2 s, 1 channel\n  Stage/Mover translation LINEAR\n"));
    EXPECT_THAT(text, HasSubstr("clip \"Hop\": 1 s, 1 channel\n  Stage/Mover translation STEP\n"));
    // "Drift" moves the root, so the whole scene is an asset of its own, listed after the root's.
    ASSERT_EQ(report.Assets.size(), 2u);
    EXPECT_EQ(report.Assets[1].Name, "stage");
    // Nodes are listed parents first: 0 is the holder, 1 is Stage, 2 is Mover. The path leaves out
    // the holder, so it is the same as in the root's own asset.
    EXPECT_EQ(report.Assets[1].Nodes.at(2).Path, "Stage/Mover");
    EXPECT_THAT(text, HasSubstr("asset \"stage\"\n  stage  components: AnimationPlayer\n    Stage\n      Mover\n"));
}

// Rotations and morph weights may be normalized integers, and any accessor may be sparse or
// strided: each converts as a mesh attribute would.
TEST(GltfAnimationLoader, ReadsNormalizedSparseAndStridedAccessors) {
    GltfFile file = MoverFile();
    json& turn = file.Json["animations"][3]["samplers"][0];
    // Two keys of x, y, z, w. Dividing by 32767 gives 1 for 32767 and about 0.50002 for 16384,
    // while -32768 would fall just below -1 and is clamped to it. The second key isn't of unit
    // length and is expected back as it is.
    const std::vector<std::int16_t> rotations = {0, 0, 0, 32767, 0, -32768, 0, 16384};
    turn["output"] = file.Accessor(file.View(rotations), k_SignedShort, 2, "VEC4");
    file.Json["accessors"][turn["output"].get<int>()]["normalized"] = true;
    // Slide's key times 0, 1, 2 become 0, 1.5, 2 by a sparse substitution.
    const std::vector<std::uint8_t> at = {1, 0, 0, 0};
    const std::vector<float> substitute = {1.5f};
    file.Json["accessors"][0]["sparse"] = {{"count", 1},
                                           {"indices", {{"bufferView", file.View(at)}, {"componentType", k_UByte}}},
                                           {"values", {{"bufferView", file.View(substitute)}}}};
    // Hop's key times 0 and 4, one every 8 bytes.
    json& hop = file.Json["animations"][1]["samplers"][0];
    // The stride of 8 skips each second float. The -1 values lie in those gaps: a reader that
    // ignored the stride would see 0, -1 and refuse the clip for its times.
    hop["input"] = file.Accessor(file.View(std::vector<float>{0, -1, 4, -1}, 8), k_Float, 2, "SCALAR");
    std::string reason;
    auto mover = Load(file, &reason);
    ASSERT_TRUE(mover) << reason;
    const auto& clips = mover->Assets()->Animations;
    const std::vector<float> turned = {0, 0, 0, 1, 0, -1, 0, 16384.0f / 32767.0f};
    ASSERT_EQ(clips[3]->Samplers[0].Values.size(), turned.size());
    for (std::size_t i = 0; i < turned.size(); ++i) EXPECT_NEAR(clips[3]->Samplers[0].Values[i], turned[i], 1e-6f) << i;
    EXPECT_EQ(clips[0]->Samplers[0].Times, (std::vector<float>{0, 1.5f, 2}));
    EXPECT_EQ(clips[1]->Samplers[0].Times, (std::vector<float>{0, 4}));
    // The duration follows the strided times that were read, 4, not the fixture's original keys.
    EXPECT_FLOAT_EQ(clips[1]->Duration, 4.0f);

    GltfFile cube = MorphCubeFile();
    std::vector<std::uint8_t> weights(16, 0);
    // Two keys of eight weights. The first key stays zero, and the second falls from 255 in steps
    // of 36 to 3, so each weight is different and a swapped one would show.
    for (std::size_t t = 0; t < 8; ++t) weights[8 + t] = static_cast<std::uint8_t>(255 - t * 36);
    json& breathe = cube.Json["animations"][0]["samplers"][0];
    breathe["output"] = cube.Accessor(cube.View(weights), k_UByte, 16, "SCALAR");
    cube.Json["accessors"][breathe["output"].get<int>()]["normalized"] = true;
    auto box = Load(cube, &reason);
    ASSERT_TRUE(box) << reason;
    const std::vector<float>& read = box->Assets()->Animations[0]->Samplers[0].Values;
    ASSERT_EQ(read.size(), 16u);
    for (std::size_t k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(read[k], weights[k] / 255.0f) << k;
}

TEST(GltfAnimationLoader, RefusesWhatCannotBeRightNamingThePlace) {
    using Edit = std::function<void(GltfFile&)>;
    // Make builds a valid fixture, Change breaks one thing in it, and Message is a part of the
    // reason that must come back.
    struct Case {
        const char* Name;
        std::function<GltfFile()> Make;
        Edit Change;
        const char* Message;
    };
    // The return type is spelt out so that the lambda hands back a reference. With plain deduction
    // it would return a copy, and the edits below would be lost.
    auto slide = [](GltfFile& f) -> json& { return f.Json["animations"][0]; };
    const Case cases[] = {
        {"times that do not increase", [] { return MoverFile(); },
         [&](GltfFile& f) {
             // Equal times are refused too, not just falling ones, because two keys at one time
             // leave no span to interpolate over.
             slide(f)["samplers"][0]["input"] = Floats(f, {0, 1, 1}, 3, "SCALAR");
         },
         "animation \"Slide\" sampler 0: key times must increase (1 after 1)"},
        {"negative times", [] { return MoverFile(); },
         [&](GltfFile& f) {
             slide(f)["samplers"][0]["input"] = Floats(f, {-1, 1, 2}, 3, "SCALAR");
         },
         "key time -1 is negative"},
        {"too few values", [] { return MoverFile(); }, [&](GltfFile& f) { slide(f)["samplers"][0]["output"] = 3; },
         "animation \"Slide\" sampler 0: 6 output values for 3 keys of 3 values"},
        {"an unknown interpolation", [] { return MoverFile(); },
         [&](GltfFile& f) { slide(f)["samplers"][0]["interpolation"] = "SMOOTH"; }, "unknown interpolation \"SMOOTH\""},
        {"a node that does not exist", [] { return MoverFile(); },
         [&](GltfFile& f) { slide(f)["channels"][0]["target"]["node"] = 9; },
         "animation \"Slide\" channel 0: node 9 does not exist"},
        {"a sampler that does not exist", [] { return MoverFile(); },
         [&](GltfFile& f) { slide(f)["channels"][0]["sampler"] = 3; }, "channel 0: sampler 3 does not exist"},
        {"an unknown path", [] { return MoverFile(); },
         [&](GltfFile& f) { slide(f)["channels"][0]["target"]["path"] = "colour"; }, "unknown target path \"colour\""},
        {"weights of a node without morph targets", [] { return MoverFile(); },
         [&](GltfFile& f) { slide(f)["channels"][0]["target"]["path"] = "weights"; },
         "animates morph weights of a node without morph targets"},
        {"a rotation of three values", [] { return MoverFile(); },
         [&](GltfFile& f) { f.Json["animations"][3]["samplers"][0]["output"] = slide(f)["samplers"][0]["output"]; },
         "sampler 0 output: accessor 1 has the wrong element type"},
        {"an accessor past its view", [] { return MoverFile(); }, [](GltfFile& f) { f.Json["accessors"][0]["count"] = 100; },
         "accessor 0 runs past its buffer view"},
        {"a sparse index past the count", [] { return MoverFile(); },
         [](GltfFile& f) {
             // The accessor has three elements, so 3 is the first index out of range.
             const std::vector<std::uint32_t> at = {3};
             f.Json["accessors"][0]["sparse"] = {{"count", 1},
                                                 {"indices", {{"bufferView", f.View(at)}, {"componentType", k_UInt}}},
                                                 {"values", {{"bufferView", 0}}}};
         },
         "animation \"Slide\" sampler 0 input: accessor 0 (sparse): index 3 is past the accessor's count"},
        {"a key time that is not finite", [] { return MoverFile(); },
         [&](GltfFile& f) {
             // Infinity is greater than 1, so the reason must come from the check of finite values
             // and not from the one on rising times.
             slide(f)["samplers"][0]["input"] = Floats(f, {0, std::numeric_limits<float>::infinity(), 2}, 3, "SCALAR");
         },
         "animation \"Slide\" sampler 0 input: accessor 10: element 1 holds inf, not a finite number"},
        {"integer key times", [] { return MoverFile(); }, [](GltfFile& f) { f.Json["accessors"][0]["componentType"] = k_UInt; },
         "animation \"Slide\" sampler 0 input: accessor 0 has the wrong element type"},
        {"a normalized integer translation", [] { return MoverFile(); },
         [&](GltfFile& f) {
             // Nine numbers make three translations, the right count for Slide's three keys. That
             // leaves the component type as the one thing wrong: normalized integers suit
             // rotations and weights, not translations.
             const std::vector<std::int16_t> values(9, 0);
             const int output = f.Accessor(f.View(values), k_SignedShort, 3, "VEC3");
             f.Json["accessors"][output]["normalized"] = true;
             slide(f)["samplers"][0]["output"] = output;
         },
         "animation \"Slide\" sampler 0 output: accessor 10 has the wrong element type"},
        {"a rotation of integers not normalized", [] { return MoverFile(); },
         [](GltfFile& f) {
             // The type fits a rotation and the count fits its two keys; what is missing is the
             // normalized flag.
             const std::vector<std::int16_t> values(8, 0);
             f.Json["animations"][3]["samplers"][0]["output"] = f.Accessor(f.View(values), k_SignedShort, 2, "VEC4");
         },
         "animation \"Turn\" sampler 0 output: accessor 10 holds integers that are not normalized"},
        {"keys beyond the decode budget", [] { return MoverFile(); },
         [&](GltfFile& f) {
             // An accessor without a buffer view stands for zeros, so a tiny file can claim 20
             // million floats, 80 MB. The expected reason is the budget and not the times, which
             // don't increase either, so the size has to be judged first.
             f.Json["accessors"].push_back({{"componentType", k_Float}, {"count", 20000000}, {"type", "SCALAR"}});
             slide(f)["samplers"][0]["input"] = f.Json["accessors"].size() - 1;
         },
         "the package would decode to more than"},
        {"a joint past the skin", [] { return ArmFile(); }, [](GltfFile& f) { f.Json["skins"][0]["joints"] = {1}; },
         "node \"Arm\": its mesh names joint 1, its skin has 1"},
        {"too few inverse bind matrices", [] { return ArmFile(); },
         [](GltfFile& f) { f.Json["skins"][0]["inverseBindMatrices"] = Floats(f, std::vector<float>(16, 1.0f), 1, "MAT4"); },
         "skin 0: fewer inverse bind matrices than joints"},
        {"a joint node that does not exist", [] { return ArmFile(); },
         [](GltfFile& f) {
             f.Json["skins"][0]["joints"] = {1, 7};
         },
         "skin 0: joint node 7 does not exist"},
        {"a skin that does not exist", [] { return ArmFile(); }, [](GltfFile& f) { f.Json["nodes"][3]["skin"] = 4; },
         "node \"Rig/Arm\": skin 4 does not exist"},
        {"weights without joints", [] { return ArmFile(); },
         [](GltfFile& f) { f.Json["meshes"][0]["primitives"][0]["attributes"].erase("JOINTS_0"); },
         "JOINTS_0 and WEIGHTS_0 come together"},
        {"default weights of another count", [] { return MorphCubeFile(); },
         [](GltfFile& f) {
             // A mesh gives either no default weights or one for each target; two for eight can't
             // be matched up.
             f.Json["meshes"][0]["weights"] = {0.5, 0.5};
         },
         "has 2 weights for 8 morph targets"},
        {"a target of another length", [] { return MorphCubeFile(); },
         [](GltfFile& f) {
             f.Json["meshes"][0]["primitives"][0]["targets"][0]["POSITION"] = Floats(f, {0, 1, 0}, 1, "VEC3");
         },
         "morph target 0 POSITION and POSITION differ in count"},
    };
    for (const Case& c : cases) {
        // A fresh fixture each time, since Change edits it in place.
        GltfFile file = c.Make();
        c.Change(file);
        std::string reason;
        EXPECT_FALSE(Load(file, &reason)) << c.Name;
        EXPECT_THAT(reason, HasSubstr(c.Message)) << c.Name;
    }
}

#ifdef ORVANTO_HAS_DRACO
// Skin and morph data of a Draco-compressed primitive that would be drawn wrongly is refused,
// naming the primitive: joints that are not four unsigned whole numbers per vertex, joints
// without weights, and targets on points that edgebreaker has renumbered. A joint past the skin
// is caught as for an uncompressed mesh.
TEST(GltfAnimationLoader, DracoSkinAndMorphDataThatCannotBeRightIsRefused) {
    // Makes an edit that replaces the joints of the fixture's three vertices. The inner lambda
    // captures by copy because the vector passed in is a temporary that is gone before the edit
    // runs.
    auto joints = []<class T>(const std::vector<T>& values, int componentType, const char* type) {
        return [=](GltfFile& f) {
            f.Json["meshes"][0]["primitives"][0]["attributes"]["JOINTS_0"] = f.Accessor(f.View(values), componentType, 3, type);
        };
    };
    struct Case {
        const char* Name;
        std::function<GltfFile()> Make;
        std::function<void(GltfFile&)> Change; // before the primitive is compressed
        // The encoder method matters to the outcome: the morph case is refused because of
        // edgebreaker, and the malformed joints are tried with both methods.
        draco::MeshEncoderMethod Method;
        const char* Message;
    };
    const auto edgebreaker = draco::MESH_EDGEBREAKER_ENCODING, sequential = draco::MESH_SEQUENTIAL_ENCODING;
    const Case cases[] = {
        {"float joints", [] { return ArmFile(); },
         joints(std::vector<float>{0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, k_Float, "VEC4"), edgebreaker,
         "mesh \"mesh\" primitive 0: the Draco attribute for JOINTS_0 is not 4 whole numbers per vertex (4 components, not "
         "integers)"},
        {"three joints a vertex", [] { return ArmFile(); },
         joints(std::vector<std::uint16_t>{0, 1, 0, 0, 1, 0, 0, 1, 0}, BundleTest::k_UShort, "VEC3"), sequential,
         "mesh \"mesh\" primitive 0: the Draco attribute for JOINTS_0 is not 4 whole numbers per vertex (3 components)"},
        {"a joint past 16 bits", [] { return ArmFile(); },
         joints(std::vector<std::uint32_t>{0, 70000, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, BundleTest::k_UInt, "VEC4"), sequential,
         "mesh \"mesh\" primitive 0: the Draco attribute for JOINTS_0 names joint 70000, which no skin has"},
        {"weights without joints", [] { return ArmFile(); },
         [](GltfFile& f) { f.Json["meshes"][0]["primitives"][0]["attributes"].erase("JOINTS_0"); }, edgebreaker,
         "mesh \"mesh\" primitive 0: JOINTS_0 and WEIGHTS_0 come together in the Draco data"},
        {"a joint past the skin", [] { return ArmFile(); }, [](GltfFile& f) { f.Json["skins"][0]["joints"] = {1}; }, edgebreaker,
         "node \"Arm\": its mesh names joint 1, its skin has 1"},
        {"targets on edgebreaker's points", [] { return MorphCubeFile(); }, [](GltfFile&) {}, edgebreaker,
         "mesh \"mesh\" primitive 0: its morph targets cannot be read with KHR_draco_mesh_compression's edgebreaker encoding"},
    };
    for (const Case& c : cases) {
        GltfFile file = c.Make();
        c.Change(file);
        // Compression comes after the edit because it packs the attributes as they are at that
        // moment; joints changed later would not be in the Draco data.
        BundleTest::CompressWithDraco(file, 0, 0, {.Method = c.Method});
        std::string reason;
        EXPECT_FALSE(Load(file, &reason)) << c.Name;
        EXPECT_THAT(reason, HasSubstr(c.Message)) << c.Name;
    }
}
#endif

} // namespace
