#pragma once

// A template object is data: a tree of nodes plus the meshes and materials it uses. Scene files
// and content packages both produce templates; Instantiate turns one into a live hierarchy.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct Mesh {
    std::string Name;
    std::vector<glm::vec3> Positions;
    std::vector<glm::vec3> Normals;
    std::vector<std::uint32_t> Indices;
    glm::vec3 BoundsMin{0.0f};
    glm::vec3 BoundsMax{0.0f};
};

struct Material {
    std::string Name;
    glm::vec4 Color{1.0f};
};

// The meshes and materials a template refers to by index. Whoever loaded them (a content package)
// owns this; live objects hold weak references, so that unloading a package with its objects
// leaves clones standing with empty mesh and material references.
struct TemplateAssets {
    std::vector<std::shared_ptr<Mesh>> Meshes;
    std::vector<std::shared_ptr<Material>> Materials;
};

struct TemplateNode {
    std::string Name;
    std::string Tag = "Untagged";
    bool Active = true;
    glm::vec3 Position{0.0f};
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 Scale{1.0f};
    // Component objects in the scene-file schema: [{"type": "Layer", "LayerId": 1, ...}, ...].
    nlohmann::json Components = nlohmann::json::array();
    // A mesh renderer is made for the node when MeshIndex >= 0; MaterialIndices are its slots.
    int MeshIndex = -1;
    std::vector<int> MaterialIndices;
    std::vector<TemplateNode> Children;
};

struct Template {
    std::string Source; // file (and asset) name, for error messages
    TemplateNode Root;
    std::shared_ptr<TemplateAssets> Assets = std::make_shared<TemplateAssets>();
};

} // namespace Platform
