/*
 * Builds a new Material from a parsed glTF material, checking each value before it is stored.
 * TranslateMaterial makes a Translation for the length of one call, and its Run goes through the
 * fields in order. Numbers pass through a range check and texture indices through a lookup in the
 * caller's list. The first bad value throws PackageError, so a caller gets a complete material or
 * none.
 */
#include "platform/bundle/material_translation.h"

#include "platform/bundle/gltf.h"
#include "platform/bundle/gltf_template_loader.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>

namespace Platform {

namespace {

class Translation {
public:
    Translation(const tinygltf::Material& source, const std::vector<std::shared_ptr<Texture>>& textures)
        : m_Source(source), m_Textures(textures) {}

    // A metallicFactor of 2 in a material named Glass gives: material "Glass": metallicFactor 2 is
    // not between 0 and 1.
    [[noreturn]] void Fail(const std::string& field, const std::string& what) const {
        throw PackageError(fmt::format("material \"{}\": {} {}", m_Source.name, field, what));
    }

    // Both bounds are allowed values. The finite test is needed for NaN, which compares false with
    // both bounds and would pass them. The largest double as `high` means no upper limit, and only
    // changes the wording of the message.
    float Number(double value, const std::string& field, double low, double high) const {
        if (!std::isfinite(value) || value < low || value > high)
            Fail(field, high == std::numeric_limits<double>::max()
                            ? fmt::format("{:g} is not a number of at least {:g}", value, low)
                            : fmt::format("{:g} is not between {:g} and {:g}", value, low, high));
        return static_cast<float>(value);
    }

    std::shared_ptr<const Texture> TextureAt(int index, const std::string& field) const {
        // TinyGLTF gives -1 for a texture the material does not name, so a negative index means
        // none and is no error.
        if (index < 0) return nullptr;
        // With 3 textures, 0 to 2 are found and 3 fails.
        if (index >= static_cast<int>(m_Textures.size())) Fail(field, fmt::format("texture {} does not exist", index));
        return m_Textures[static_cast<std::size_t>(index)];
    }

    std::shared_ptr<Material> Run() const {
        auto material = std::make_shared<Material>();
        material->Name = m_Source.name;
        const auto& pbr = m_Source.pbrMetallicRoughness;
        const auto& factor = pbr.baseColorFactor;
        // An empty list leaves the colour as Material's constructor set it; a length other than 0
        // or 4 is refused.
        if (factor.size() == 4) {
            for (std::size_t i = 0; i < 4; ++i)
                material->Color[static_cast<glm::length_t>(i)] = Number(factor[i], "baseColorFactor", 0, 1);
        } else if (!factor.empty()) {
            Fail("baseColorFactor", "must have 4 numbers");
        }
        material->BaseColorTexture = TextureAt(pbr.baseColorTexture.index, "baseColorTexture");
        material->Metallic = Number(pbr.metallicFactor, "metallicFactor", 0, 1);
        material->Roughness = Number(pbr.roughnessFactor, "roughnessFactor", 0, 1);
        material->MetallicRoughnessTexture = TextureAt(pbr.metallicRoughnessTexture.index, "metallicRoughnessTexture");
        material->NormalTexture = TextureAt(m_Source.normalTexture.index, "normalTexture");
        // A normal scale may be negative. The limits are those of float, so that narrowing the
        // double cannot overflow: 1e39 is refused.
        material->NormalScale = Number(m_Source.normalTexture.scale, "normalTexture.scale", -std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::max());
        material->OcclusionTexture = TextureAt(m_Source.occlusionTexture.index, "occlusionTexture");
        material->OcclusionStrength = Number(m_Source.occlusionTexture.strength, "occlusionTexture.strength", 0, 1);
        material->EmissiveTexture = TextureAt(m_Source.emissiveTexture.index, "emissiveTexture");
        const auto& emissive = m_Source.emissiveFactor;
        if (emissive.size() == 3) {
            for (std::size_t i = 0; i < 3; ++i)
                material->Emissive[static_cast<glm::length_t>(i)] = Number(emissive[i], "emissiveFactor", 0, 1);
        } else if (!emissive.empty()) {
            Fail("emissiveFactor", "must have 3 numbers");
        }
        // This has to follow the emissive factor, which it multiplies: a factor of 0.5 with a
        // strength of 4 ends as 2, above the limit of 1 that holds for the factor alone. Without
        // the field the factor stays as it is.
        if (auto it = m_Source.extensions.find("KHR_materials_emissive_strength"); it != m_Source.extensions.end()) {
            if (it->second.Has("emissiveStrength")) {
                const tinygltf::Value& strength = it->second.Get("emissiveStrength");
                if (!strength.IsNumber()) Fail("KHR_materials_emissive_strength.emissiveStrength", "is not a number");
                material->Emissive *= Number(strength.GetNumberAsDouble(), "KHR_materials_emissive_strength.emissiveStrength", 0,
                                             std::numeric_limits<double>::max());
            }
        }
        // The extension's presence is the whole setting; its contents are not read.
        material->Unlit = m_Source.extensions.count("KHR_materials_unlit") > 0;
        // The match is exact, so "opaque" in lower case fails.
        if (m_Source.alphaMode == "OPAQUE")
            material->Alpha = AlphaMode::Opaque;
        else if (m_Source.alphaMode == "MASK")
            material->Alpha = AlphaMode::Mask;
        else if (m_Source.alphaMode == "BLEND")
            material->Alpha = AlphaMode::Blend;
        else
            Fail("alphaMode", "\"" + m_Source.alphaMode + "\" is not OPAQUE, MASK or BLEND");
        // Checked in every alpha mode: a negative cutoff fails an opaque material too.
        material->AlphaCutoff = Number(m_Source.alphaCutoff, "alphaCutoff", 0, std::numeric_limits<double>::max());
        material->DoubleSided = m_Source.doubleSided;
        return material;
    }

private:
    // References to the caller's objects, which must outlive this one.
    const tinygltf::Material& m_Source;
    const std::vector<std::shared_ptr<Texture>>& m_Textures;
};

} // namespace

std::shared_ptr<Material> TranslateMaterial(const tinygltf::Material& source,
                                            const std::vector<std::shared_ptr<Texture>>& textures) {
    return Translation(source, textures).Run();
}

} // namespace Platform
