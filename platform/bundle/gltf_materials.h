#pragma once

// glTF textures and materials as the template's: each texture's image (its own `source`, the
// EXT_texture_webp image, or for KHR_texture_basisu, which nothing here decodes, the fallback
// `source`), its sampler, and each material as the renderer draws it: the metallic-roughness
// factors and textures, normal, occlusion and emissive maps, each texture's coordinate set and
// KHR_texture_transform, alpha mode and cutoff, double-sidedness, and the extensions that change
// them (KHR_materials_emissive_strength, KHR_materials_unlit). Any thread; part of one load.

#include "platform/bundle/gltf_namespace.h"
#include "platform/scene/template.h"

#include <memory>
#include <vector>

namespace tinygltf {
struct Model;
struct Material;
} // namespace tinygltf

namespace Platform {

// Takes the decoded images' pixels out of `model`. Throws PackageError.
std::vector<std::shared_ptr<Texture>> ConvertTextures(tinygltf::Model& model);
// Throws PackageError naming the material and the field for a value that glTF does not allow
// (a factor outside its range, a texture that does not exist).
std::shared_ptr<Material> ConvertMaterial(const tinygltf::Material& source,
                                          const std::vector<std::shared_ptr<Texture>>& textures);
std::vector<std::shared_ptr<Material>> ConvertMaterials(const tinygltf::Model& model,
                                                        const std::vector<std::shared_ptr<Texture>>& textures);

} // namespace Platform
