// A mesh of two primitives in two materials, as gltfpack makes of a crate and its lid: loaded,
// placed in a scene, captured and drawn at a quarter of a 1080 x 2340 phone screen against its
// reference picture (goldens/material-slots.png), with a pixel check that fails when the lid is
// drawn in the crate's material; and the lid's slot given another material at run time.
#include "platform/app/screen.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/graphics/scene_capture.h"
#include "platform/input/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_module.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"
#include "tests/platform/graphics/gl_suite.h"
#include "tests/platform/graphics/golden_check.h"
#include "tests/platform/render/animation_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Platform::Graphics;
using AnimationFixtures::AddColour;
using AnimationFixtures::Floats;
using AnimationFixtures::GltfFile;
using nlohmann::json;

using GraphicsTest::k_Focal;
using GraphicsTest::k_Height;
using GraphicsTest::k_Width;
const glm::vec3 k_Eye{0.0f, 0.8f, -3.5f};
const glm::vec3 k_SlotWood{0.6f, 0.22f, 0.05f}, k_SlotBlue{0.1f, 0.25f, 0.85f}, k_SlotGreen{0.1f, 0.7f, 0.2f};

// A box from `low` to `high` with face normals, as a primitive in `material`.
json BoxPrimitive(GltfFile& file, glm::vec3 low, glm::vec3 high, int material) {
    std::vector<float> positions, normals;
    const glm::vec3 centre = (low + high) * 0.5f, half = (high - low) * 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            glm::vec3 n(0.0f), u(0.0f), v(0.0f);
            n[axis] = side;
            u[(axis + 1) % 3] = half[(axis + 1) % 3];
            v[(axis + 2) % 3] = half[(axis + 2) % 3];
            const glm::vec3 c = centre + n * half;
            for (const glm::vec3& p : {c - u - v, c + u - v, c + u + v, c - u - v, c + u + v, c - u + v}) {
                positions.insert(positions.end(), {p.x, p.y, p.z});
                normals.insert(normals.end(), {n.x, n.y, n.z});
            }
        }
    return {{"attributes", {{"POSITION", Floats(file, positions, 36, "VEC3")}, {"NORMAL", Floats(file, normals, 36, "VEC3")}}},
            {"material", material}};
}

// Root "Crate": one mesh of a wooden body (a metre cube standing on the origin) and a blue lid on it.
GltfFile CrateFile() {
    GltfFile file;
    const int wood = AddColour(file, k_SlotWood), blue = AddColour(file, k_SlotBlue);
    const json body = BoxPrimitive(file, {-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, wood);
    const json lid = BoxPrimitive(file, {-0.55f, 1.0f, -0.55f}, {0.55f, 1.3f, 0.55f}, blue);
    file.Json["meshes"] = json::array({{{"name", "crate"}, {"primitives", {body, lid}}}});
    file.Json["nodes"] = json::array({{{"name", "Crate"}, {"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"name", "crate"}, {"nodes", {0}}}});
    return file;
}

class MaterialSlots : public GraphicsTest::GlSuite {
protected:
    MaterialSlots() {
        Platform::RenderModule::RegisterComponents(m_Registry);
        Platform::Screen::SetResolution(1080, 2340);
        Platform::SceneObject& eye = m_Scene.CreateObject("Eye");
        eye.SetTag(Platform::Camera::k_MainCameraTag);
        eye.AddComponent<Platform::Camera>();
        eye.GetTransform().SetPosition(k_Eye);
    }
    ~MaterialSlots() override { Platform::Screen::Reset(); }

    Image Picture() { return renderer->Render(SceneCapture(nullptr).Capture(m_Scene, 0.25f)); }
    // Whether the world point shows `colour`'s hue: its largest channel leads the others.
    static ::testing::AssertionResult Shows(const Image& image, glm::vec3 p, glm::vec3 colour) {
        const glm::vec3 d = p - k_Eye;
        const int x = static_cast<int>(std::lround(k_Width * 0.5f + k_Focal * d.x / d.z));
        const int y = static_cast<int>(std::lround(k_Height * 0.5f + k_Focal * d.y / d.z));
        const std::uint8_t* c = image.At(x, image.Height - 1 - y);
        const int lead = colour.r > colour.g && colour.r > colour.b ? 0 : colour.g > colour.b ? 1 : 2;
        if (c[lead] > c[(lead + 1) % 3] + 30 && c[lead] > c[(lead + 2) % 3] + 30) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is (" << int(c[0]) << ", " << int(c[1]) << ", " << int(c[2]) << ")";
    }

    Platform::ComponentRegistry m_Registry;
    Platform::Scene m_Scene{"", &m_Registry};
};

TEST_F(MaterialSlots, EachPrimitiveOfAMeshIsDrawnInItsOwnMaterial) {
    std::string reason;
    auto bundle = Platform::AssetBundle::LoadFromMemory(CrateFile().Glb(), &reason);
    ASSERT_NE(bundle, nullptr) << reason;
    auto asset = bundle->LoadAsset("Crate");
    ASSERT_NE(asset, nullptr);
    Platform::SceneObject& crate = m_Scene.Instantiate(*asset);
    const glm::vec3 body{0.0f, 0.5f, -0.5f}, lid{0.0f, 1.15f, -0.55f}; // on their faces towards the eye

    const Image image = Picture();
    TestSupport::CheckGolden(image, "material-slots");
    EXPECT_TRUE(Shows(image, body, k_SlotWood));
    EXPECT_TRUE(Shows(image, lid, k_SlotBlue)) << "the lid in its own material, not the crate's";

    // The lid's slot swapped for a green material; the body keeps its wood.
    auto* renderer = crate.GetComponent<Platform::MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    auto green = std::make_shared<Platform::Material>(*renderer->SharedMaterialAt(1));
    green->Color = glm::vec4(k_SlotGreen, 1.0f);
    renderer->SetSharedMaterials({renderer->SharedMaterialAt(0), green});
    const Image swapped = Picture();
    EXPECT_TRUE(Shows(swapped, body, k_SlotWood));
    EXPECT_TRUE(Shows(swapped, lid, k_SlotGreen));
}

} // namespace
