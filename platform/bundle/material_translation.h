#pragma once

// A glTF material as the renderer draws it: the metallic-roughness factors and textures, normal,
// occlusion and emissive maps, alpha mode, double-sidedness, and the extensions that change
// them (KHR_materials_emissive_strength, KHR_materials_unlit).

#include "platform/bundle/gltf_namespace.h"
#include "platform/scene/template.h"

#include <memory>
#include <vector>

namespace tinygltf {
struct Material;
}

namespace Platform {

// `textures` are the package's, by glTF index. Throws PackageError naming the material and the
// field for a value that glTF does not allow (a factor outside its range, a missing texture).
std::shared_ptr<Material> TranslateMaterial(const tinygltf::Material& source,
                                            const std::vector<std::shared_ptr<Texture>>& textures);

} // namespace Platform
