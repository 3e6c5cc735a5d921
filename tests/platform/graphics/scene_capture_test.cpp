// What the scene capture reads from the UI: an Image in its own colour under its text, the
// text's alignment, at the rect transform's place on the screen, and a text's drop shadow; and
// the morph weights a mesh is drawn at without a SkinnedMesh.
#include "platform/graphics/scene_capture.h"

#include "platform/app/screen.h"
#include "platform/ar/environment.h"
#include "platform/graphics/material_pass.h"
#include "platform/input/camera.h"
#include "platform/input/input_module.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_module.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_module.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace Platform::Graphics;

// The capture, at `scale`, of a canvas holding `children` on a 1000 x 2000 screen.
FrameScene CaptureCanvas(std::vector<Platform::TemplateNode> children, float scale) {
    Platform::Screen::SetResolution(1000, 2000);
    Platform::ComponentRegistry registry;
    Platform::UiModule::RegisterComponents(registry);
    Platform::Scene scene("", &registry);
    Platform::Template ui;
    ui.Source = "ui.json";
    ui.Root.Name = "Canvas";
    ui.Root.Components = nlohmann::json::parse(R"([{"type": "Canvas"}])");
    ui.Root.Children = std::move(children);
    scene.Instantiate(ui);
    FrameScene frame = SceneCapture(nullptr).Capture(scene, scale);
    Platform::Screen::Reset();
    return frame;
}

TEST(SceneCapture, AnImageIsDrawnInItsColourUnderItsTextWhichKeepsItsAlignment) {
    Platform::TemplateNode hint;
    hint.Name = "Hint";
    hint.Components = nlohmann::json::parse(R"([
        {"type": "RectTransform", "AnchorMin": [0.5, 0], "AnchorMax": [0.5, 0], "SizeDelta": [800, 100], "AnchoredPosition": [0, 300]},
        {"type": "Image", "Color": [0.1, 0.2, 0.3, 0.5]},
        {"type": "Text", "Text": "Vpravo", "Alignment": "Right"}])");
    Platform::TemplateNode hidden = hint;
    hidden.Name = "Hidden";
    hidden.Components[1]["enabled"] = false;
    const FrameScene frame = CaptureCanvas({hint, hidden}, 0.5f);
    ASSERT_EQ(frame.Ui.size(), 3u); // the image and text of Hint, the text of Hidden
    EXPECT_FALSE(frame.Ui[0].IsText);
    EXPECT_EQ(frame.Ui[0].Rect.Color, glm::vec4(0.1f, 0.2f, 0.3f, 0.5f));
    EXPECT_EQ(frame.Ui[0].Rect.Min, glm::vec2(50.0f, 125.0f)); // half of (100, 250)
    EXPECT_EQ(frame.Ui[0].Rect.Max, glm::vec2(450.0f, 175.0f));
    EXPECT_TRUE(frame.Ui[1].IsText);
    EXPECT_EQ(frame.Ui[1].Label.Align, TextAlign::Right);
    EXPECT_TRUE(frame.Ui[2].IsText);
}

TEST(SceneCapture, AShadowIsTheTextDrawnFirstInItsColourAtItsDistance) {
    Platform::TemplateNode info;
    info.Name = "Info";
    info.Components = nlohmann::json::parse(R"([
        {"type": "RectTransform", "AnchorMin": [0.5, 1], "AnchorMax": [0.5, 1], "SizeDelta": [800, 100], "AnchoredPosition": [0, -90]},
        {"type": "Text", "Text": "ver. 3", "Color": [1, 1, 1, 0.5]},
        {"type": "Shadow", "EffectColor": [0, 0, 0, 0.8], "EffectDistance": [4, -6]}])");
    Platform::TemplateNode off = info;
    off.Name = "Off";
    off.Components[2]["enabled"] = false;
    const FrameScene frame = CaptureCanvas({info, off}, 0.5f);
    ASSERT_EQ(frame.Ui.size(), 3u); // shadow and text of Info, the text alone of Off
    const auto& shadow = frame.Ui[0].Label;
    const auto& text = frame.Ui[1].Label;
    EXPECT_EQ(shadow.Text, "ver. 3");
    EXPECT_EQ(shadow.Min, text.Min + glm::vec2(2.0f, -3.0f)); // the distance at the capture's scale
    EXPECT_EQ(shadow.Max, text.Max + glm::vec2(2.0f, -3.0f));
    EXPECT_EQ(shadow.Color, glm::vec4(0.0f, 0.0f, 0.0f, 0.4f)); // fades with its text
    EXPECT_EQ(text.Color, glm::vec4(1.0f, 1.0f, 1.0f, 0.5f));
    EXPECT_EQ(frame.Ui[2].Label.Color, text.Color);
}

TEST(SceneCapture, ALabelBringsOnlyTheTextItsRectangleCanShow) {
    std::string log;
    for (int i = 0; i < 100000; ++i) log += " \n entry " + std::to_string(i);
    Platform::TemplateNode node;
    node.Name = "TxtLog";
    node.Components = nlohmann::json::parse(R"([
        {"type": "RectTransform", "AnchorMin": [0, 0], "AnchorMax": [1, 1], "SizeDelta": [-40, -400]},
        {"type": "Text", "FontSize": 24, "VerticalAlignment": "Bottom"}])");
    node.Components[1]["Text"] = log;
    const FrameScene frame = CaptureCanvas({node}, 0.5f);
    ASSERT_EQ(frame.Ui.size(), 1u);
    const UiText& label = frame.Ui[0].Label;
    EXPECT_EQ(label.VerticalAlign, Platform::VerticalAlignment::Bottom);
    EXPECT_LT(label.Text.size(), log.size() / 4);
    EXPECT_TRUE(std::string_view(log).ends_with(label.Text)) << "the newest entries";
    EXPECT_TRUE(label.Text.ends_with("entry 99999"));
}

// An empty scene with a main camera, on a screen of 100 x 200.
struct SceneWithCamera {
    SceneWithCamera() {
        Platform::Screen::SetResolution(100, 200);
        Platform::SceneObject& eye = scene.CreateObject("Eye");
        eye.SetTag(Platform::Camera::k_MainCameraTag);
        eye.AddComponent<Platform::Camera>();
    }
    ~SceneWithCamera() { Platform::Screen::Reset(); }
    Platform::ComponentRegistry registry;
    Platform::Scene scene{"", &registry};
};

// Placed content: a model of two boxes under one root, standing on the environment's floor.
struct PlacedModel {
    PlacedModel() {
        Platform::Screen::SetResolution(100, 200);
        Platform::RenderModule::RegisterComponents(registry);
        Platform::InputModule::RegisterComponents(registry);
        Platform::Template camera;
        camera.Root.Name = "Camera";
        camera.Root.Tag = "MainCamera";
        camera.Root.Components = nlohmann::json::parse(R"([{"type": "Camera"}])");
        scene.Instantiate(camera);
        auto material = std::make_shared<Platform::Material>();
        model.Assets->Meshes = {MakeUnitBox()};
        model.Assets->Materials = {material};
        model.Root.Name = "Model";
        model.Root.Position = {0.0f, 0.4f, 2.0f};
        model.Root.Scale = glm::vec3(0.8f);
        model.Root.MeshIndex = 0;
        model.Root.MaterialIndices = {0};
        Platform::TemplateNode top = model.Root;
        top.Name = "Top";
        top.Position = {0.0f, 1.0f, 0.0f};
        top.Scale = glm::vec3(0.5f);
        model.Root.Children = {top};
        scene.Instantiate(model);
    }
    ~PlacedModel() { Platform::Screen::Reset(); }
    FrameScene Capture(const std::string& extra) {
        const std::string text = R"({"camera": [{"time": 0, "position": [0, 1.5, 0], "lookAt": [0, 0, 2]}],
            "planes": [{"id": "floor", "type": "horizontalUpward", "pose": {"position": [0, -0.05, 2]},
                        "polygon": [[-1, -1], [1, -1], [1, 1], [-1, 1]]}])" +
                                 extra + "}";
        auto environment = std::make_shared<Platform::Ar::Environment>(Platform::Ar::ParseEnvironmentText(text, "room"));
        return SceneCapture(environment).Capture(scene, 1.0f);
    }
    Platform::ComponentRegistry registry;
    Platform::Scene scene{"", &registry};
    Platform::Template model;
};

TEST(SceneCapture, PlacedContentCastsAContactShadowOnThePlaneUnderItUnlessTheEnvironmentSwitchesItOff) {
    PlacedModel placed;
    const FrameScene frame = placed.Capture("");
    ASSERT_EQ(frame.Meshes.size(), 2u);
    EXPECT_EQ(frame.Meshes[0].Surface, placed.model.Assets->Materials[0]) << "the whole material goes to the renderer";
    ASSERT_EQ(frame.Shadows.size(), 1u) << "one shadow for the one placed object";
    const ContactShadowDraw& shadow = frame.Shadows[0];
    EXPECT_FLOAT_EQ(shadow.PlaneHeight, -0.05f);
    ASSERT_EQ(shadow.Parts.size(), 2u);
    // The model's box: 0.8 m wide, its bottom at 0.4 - 0.4; the top box sits 0.8 m higher.
    EXPECT_NEAR(shadow.Parts[0].Bottom, 0.0f, 1e-5f);
    EXPECT_NEAR(shadow.Parts[0].Min.x, -0.4f, 1e-5f);
    EXPECT_NEAR(shadow.Parts[0].Max.y, 2.4f, 1e-5f);
    EXPECT_NEAR(shadow.Parts[1].Bottom, 1.0f, 1e-5f);

    EXPECT_TRUE(placed.Capture(R"(, "contactShadow": false)").Shadows.empty());
    // The package's author switches it off with a disabled ContactShadow on the model's root.
    Platform::Template quiet = placed.model;
    quiet.Root.Components = nlohmann::json::parse(R"([{"type": "ContactShadow", "enabled": false}])");
    quiet.Root.Position.x = 0.3f;
    placed.scene.Instantiate(quiet);
    EXPECT_EQ(placed.Capture("").Shadows.size(), 1u) << "the first model's, not the second's";
    // Over no plane (the floor moved away), nothing.
    placed.scene.ForEachObject([](Platform::SceneObject& object) {
        if (object.Name() == "Model") object.GetTransform().SetPosition({5.0f, 0.4f, 2.0f});
    });
    EXPECT_TRUE(placed.Capture("").Shadows.empty());
}

TEST(SceneCapture, TheEnvironmentGivesTheLightsDirectionAndTheEstimatesColour) {
    PlacedModel placed;
    const FrameScene plain = placed.Capture("");
    EXPECT_FALSE(plain.LightDirection.has_value());
    const FrameScene lit = placed.Capture(R"(, "lightDirection": [0, 2, 0], "lightColor": [1, 0.8, 0.6])");
    ASSERT_TRUE(lit.LightDirection.has_value());
    EXPECT_EQ(*lit.LightDirection, glm::vec3(0, 1, 0));
    // No AR session runs here, so there is no estimate: the colour is not applied.
    EXPECT_EQ(lit.LightColor, glm::vec3(1.0f));
    EXPECT_THROW(placed.Capture(R"(, "lightDirection": [0, 0, 0])"), Platform::Ar::EnvironmentError);
}

} // namespace

// A morphing mesh drawn without a SkinnedMesh to pose it shows its own default weights; a mesh
// that does not morph has no pose to carry.
TEST(SceneCapture, AMeshWithoutASkinnedMeshIsDrawnAtItsDefaultMorphWeights) {
    SceneWithCamera room;
    Platform::Scene& scene = room.scene;
    auto morphing = std::make_shared<Platform::Mesh>(*MakeUnitQuad());
    morphing->Targets.resize(2);
    morphing->TargetWeights = {0.25f, 0.5f};
    scene.CreateObject("Morphing").AddComponent<Platform::MeshRenderer>().SetSharedMesh(morphing);
    auto still = MakeUnitBox();
    scene.CreateObject("Still").AddComponent<Platform::MeshRenderer>().SetSharedMesh(still);
    const FrameScene frame = SceneCapture(nullptr).Capture(scene, 1.0f);
    ASSERT_EQ(frame.Meshes.size(), 2u);
    for (const MeshDraw& draw : frame.Meshes) {
        EXPECT_TRUE(draw.JointMatrices.empty());
        if (draw.Geometry == morphing)
            EXPECT_EQ(draw.MorphWeights, (std::vector<float>{0.25f, 0.5f}));
        else
            EXPECT_TRUE(draw.MorphWeights.empty());
    }
}

// A mesh of two runs of triangles is drawn once per material slot, each run in its slot's own
// material (a blended slot blended, an opaque one not), every draw in the object's pose, the
// lines with the first slot; an empty slot or one past the renderer's list draws as a missing
// material does, and a swap of the slots' materials swaps the draws'.
TEST(SceneCapture, EachMaterialSlotDrawsItsRunOfTheMeshInItsOwnMaterial) {
    SceneWithCamera room;
    Platform::Scene& scene = room.scene;
    auto mesh = std::make_shared<Platform::Mesh>(*MakeUnitBox()); // 36 indices
    mesh->SlotRanges = {{0, 30}, {30, 6}};
    mesh->LineIndices = {0, 1};
    mesh->Targets.resize(1);
    mesh->TargetWeights = {0.5f};
    auto wood = std::make_shared<Platform::Material>();
    wood->Color = {0.5f, 0.3f, 0.1f, 1.0f};
    auto lid = std::make_shared<Platform::Material>();
    lid->Color = {0.1f, 0.2f, 0.9f, 0.5f};
    lid->BaseColorTexture = std::make_shared<Platform::Texture>();
    lid->Alpha = Platform::AlphaMode::Blend;
    auto& renderer = scene.CreateObject("Crate").AddComponent<Platform::MeshRenderer>();
    renderer.SetSharedMesh(mesh);
    const auto capture = [&](std::vector<std::shared_ptr<Platform::Material>> slots) {
        renderer.SetSharedMaterials(slots);
        return SceneCapture(nullptr).Capture(scene, 1.0f);
    };

    const FrameScene frame = capture({wood, lid});
    ASSERT_EQ(frame.Meshes.size(), 2u);
    const MeshDraw &body = frame.Meshes[0], &top = frame.Meshes[1];
    EXPECT_EQ(body.Surface, wood);
    EXPECT_EQ(body.Color, wood->Color);
    EXPECT_EQ(body.Triangles, (Platform::Mesh::IndexRange{0, 30}));
    EXPECT_TRUE(body.LinesAndPoints);
    EXPECT_FALSE(IsBlended(body));
    EXPECT_EQ(top.Surface, lid);
    EXPECT_EQ(top.Color, lid->Color);
    EXPECT_EQ(top.BaseColor, lid->BaseColorTexture);
    EXPECT_EQ(top.Triangles, (Platform::Mesh::IndexRange{30, 6}));
    EXPECT_FALSE(top.LinesAndPoints) << "the lines are drawn once";
    EXPECT_TRUE(IsBlended(top));
    for (const MeshDraw& draw : frame.Meshes) EXPECT_EQ(draw.MorphWeights, std::vector<float>{0.5f});

    for (const auto& slots : {std::vector<std::shared_ptr<Platform::Material>>{wood, nullptr},
                              std::vector<std::shared_ptr<Platform::Material>>{wood}}) {
        SCOPED_TRACE(slots.size());
        const FrameScene missing = capture(slots);
        ASSERT_EQ(missing.Meshes.size(), 2u);
        EXPECT_EQ(missing.Meshes[1].Surface, nullptr);
        EXPECT_EQ(missing.Meshes[1].Color, glm::vec4(1, 0, 1, 1)) << "the missing material's colour";
        EXPECT_EQ(missing.Meshes[1].Triangles, (Platform::Mesh::IndexRange{30, 6}));
    }

    const FrameScene swapped = capture({lid, wood});
    ASSERT_EQ(swapped.Meshes.size(), 2u);
    EXPECT_EQ(swapped.Meshes[0].Surface, lid);
    EXPECT_EQ(swapped.Meshes[1].Surface, wood);
}
