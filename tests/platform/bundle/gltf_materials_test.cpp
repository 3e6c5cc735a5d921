// glTF materials as the renderer gets them: every core field, the emissive strength and unlit
// extensions, glTF's defaults, and values glTF does not allow refused naming material and field.
#include "platform/bundle/gltf.h"
#include "platform/bundle/gltf_materials.h"
#include "platform/bundle/gltf_template_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace Platform;

// Each slot gets its own object because the tests compare pointers: with one shared texture, a
// converter that mixed up indices 0 to 4 would still pass.
std::vector<std::shared_ptr<Texture>> Textures(int count) {
    std::vector<std::shared_ptr<Texture>> textures;
    for (int i = 0; i < count; ++i) textures.push_back(std::make_shared<Texture>());
    return textures;
}

// Converts one source twice. The first pass has only a name set, so what comes out are the
// defaults; the second gives the fields values that differ from those defaults and points each
// texture slot at a different index.
TEST(GltfMaterials, EveryFieldIsReadAndTheDefaultsAreGltfs) {
    const auto textures = Textures(5);
    tinygltf::Material source;
    source.name = "brass";
    const Material plain = *ConvertMaterial(source, textures);
    EXPECT_EQ(plain.Color, glm::vec4(1.0f));
    EXPECT_EQ(plain.Metallic, 1.0f);
    EXPECT_EQ(plain.Roughness, 1.0f);
    EXPECT_EQ(plain.Alpha, AlphaMode::Opaque);
    EXPECT_EQ(plain.AlphaCutoff, 0.5f);
    EXPECT_FALSE(plain.DoubleSided);
    EXPECT_FALSE(plain.Unlit);
    EXPECT_EQ(plain.Emissive, glm::vec3(0.0f));

    source.pbrMetallicRoughness.baseColorFactor = {0.5, 0.4, 0.3, 0.2};
    source.pbrMetallicRoughness.baseColorTexture.index = 0;
    source.pbrMetallicRoughness.metallicFactor = 0.25;
    source.pbrMetallicRoughness.roughnessFactor = 0.75;
    source.pbrMetallicRoughness.metallicRoughnessTexture.index = 1;
    source.normalTexture.index = 2;
    source.normalTexture.scale = 0.5;
    source.occlusionTexture.index = 3;
    source.occlusionTexture.strength = 0.6;
    source.emissiveTexture.index = 4;
    // The strength of 4 below turns (1, 0.5, 0.25) into (4, 2, 1). The result goes above 1, so the
    // product must not be clamped, and these numbers are exact in binary, which lets the check use
    // plain equality.
    source.emissiveFactor = {1.0, 0.5, 0.25};
    source.extensions["KHR_materials_emissive_strength"] =
        tinygltf::Value(tinygltf::Value::Object{{"emissiveStrength", tinygltf::Value(4.0)}});
    // An empty object is enough: the extension has no values here, and its presence alone must set
    // Unlit.
    source.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object{});
    source.alphaMode = "MASK";
    source.alphaCutoff = 0.3;
    source.doubleSided = true;
    const Material m = *ConvertMaterial(source, textures);
    EXPECT_EQ(m.Name, "brass");
    EXPECT_EQ(m.Color, glm::vec4(0.5f, 0.4f, 0.3f, 0.2f));
    EXPECT_EQ(m.BaseColorTexture, textures[0]);
    EXPECT_EQ(m.Metallic, 0.25f);
    EXPECT_EQ(m.Roughness, 0.75f);
    EXPECT_EQ(m.MetallicRoughnessTexture, textures[1]);
    EXPECT_EQ(m.NormalTexture, textures[2]);
    EXPECT_EQ(m.NormalScale, 0.5f);
    EXPECT_EQ(m.OcclusionTexture, textures[3]);
    EXPECT_FLOAT_EQ(m.OcclusionStrength, 0.6f);
    EXPECT_EQ(m.EmissiveTexture, textures[4]);
    EXPECT_EQ(m.Emissive, glm::vec3(4.0f, 2.0f, 1.0f)) << "the factor times its strength";
    EXPECT_TRUE(m.Unlit);
    EXPECT_EQ(m.Alpha, AlphaMode::Mask);
    EXPECT_FLOAT_EQ(m.AlphaCutoff, 0.3f);
    EXPECT_TRUE(m.DoubleSided);
    source.alphaMode = "BLEND";
    EXPECT_EQ(ConvertMaterial(source, textures)->Alpha, AlphaMode::Blend);
}

// Each case breaks one field of an otherwise default material, so only one complaint is possible.
// The text is compared whole, which makes the wording and the number format part of what is
// tested.
TEST(GltfMaterials, ValuesGltfDoesNotAllowAreRefusedByMaterialAndField) {
    // With one texture, index 0 in the occlusion case is valid and only the strength is wrong,
    // while index 3 in the normal case points past the end.
    const auto textures = Textures(1);
    const struct {
        std::function<void(tinygltf::Material&)> Break;
        std::string Says;
    } cases[] = {
        {[](auto& m) { m.pbrMetallicRoughness.metallicFactor = 1.5; }, "metallicFactor 1.5 is not between 0 and 1"},
        {[](auto& m) { m.pbrMetallicRoughness.roughnessFactor = -0.1; }, "roughnessFactor -0.1 is not between 0 and 1"},
        {[](auto& m) {
             // Only the third component is out of range, so a check that stopped at the first
             // would miss it. The message quotes the value, 2, not its position.
             m.pbrMetallicRoughness.baseColorFactor = {1, 1, 2, 1};
         },
         "baseColorFactor 2 is not between 0 and 1"},
        {[](auto& m) {
             m.emissiveFactor = {1, 1};
         },
         "emissiveFactor must have 3 numbers"},
        {[](auto& m) { m.occlusionTexture.index = 0, m.occlusionTexture.strength = 2; },
         "occlusionTexture.strength 2 is not between 0 and 1"},
        {[](auto& m) { m.normalTexture.index = 3; }, "normalTexture texture 3 does not exist"},
        {[](auto& m) { m.alphaMode = "CLEAR"; }, "alphaMode \"CLEAR\" is not OPAQUE, MASK or BLEND"},
        {[](auto& m) { m.alphaCutoff = -1; }, "alphaCutoff -1 is not a number of at least 0"},
        {[](auto& m) {
             // The key is the one the first test fills with 4.0; here the value is a string, which
             // must be refused rather than read as zero or skipped.
             m.extensions["KHR_materials_emissive_strength"] =
                 tinygltf::Value(tinygltf::Value::Object{{"emissiveStrength", tinygltf::Value(std::string("x"))}});
         },
         "KHR_materials_emissive_strength.emissiveStrength is not a number"},
    };
    for (const auto& c : cases) {
        // A fresh material for each case keeps one case's wrong value from reaching the next.
        tinygltf::Material source;
        source.name = "lamp";
        c.Break(source);
        try {
            ConvertMaterial(source, textures);
            // Reached only when nothing was thrown. It records the failure without ending the
            // test, so the remaining cases still run.
            ADD_FAILURE() << c.Says;
        } catch (const PackageError& e) {
            EXPECT_EQ(std::string(e.what()), "material \"lamp\": " + c.Says);
        }
    }
}

} // namespace
