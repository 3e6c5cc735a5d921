#pragma once

// glTF textures and materials as the template's: each texture's image (its own `source`, the
// EXT_texture_webp image, or for KHR_texture_basisu, which nothing here decodes, the fallback
// `source`), its sampler, and each material's base colour, base-colour texture, texture
// coordinate set and KHR_texture_transform. Material data is kept in the template's Material, so
// that further factors and maps are one more field each. Any thread; part of one load.

#include "platform/scene/template.h"

#include <memory>
#include <vector>

namespace tinygltf {
struct Model;
}

namespace Platform {

// Takes the decoded images' pixels out of `model`. Throws PackageError.
std::vector<std::shared_ptr<Texture>> ConvertTextures(tinygltf::Model& model);
std::vector<std::shared_ptr<Material>> ConvertMaterials(const tinygltf::Model& model,
                                                        const std::vector<std::shared_ptr<Texture>>& textures);

} // namespace Platform
