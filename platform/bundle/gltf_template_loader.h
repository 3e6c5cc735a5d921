#pragma once

// Turns a parsed glTF model into the templates of a content package: the root nodes of the
// default scene become named assets, and the default scene as a whole is one more asset under the
// package's name (unless a root already has that name). That asset is a node of the package's name
// holding the roots, or the single root's own template when the root has no transform and no
// translation, rotation or scale channel of its own (the viewer places the asset's root, which
// would lose them). Meshes, materials and textures become one shared TemplateAssets. Every index,
// range and value the conversion follows is checked first (packages are outside input).
//
// Mesh data is not copied where it can be viewed: the model's buffers move into storage that the
// meshes share (MeshArray views), so meshes that use the same accessors share them too. Only
// strided or unaligned data, 8- and 16-bit indices, meshes of several primitives and compressed
// (Draco) geometry are copied, and every such copy is charged to the load's DecodeBudget.
//
// Any thread; pure.

#include "platform/bundle/decode_budget.h"
#include "platform/bundle/gltf_namespace.h"
#include "platform/scene/template.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tinygltf {
struct Model;
}

namespace Platform {

// What is wrong with a package, naming the node, mesh, accessor or value at fault.
class PackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackageContent {
    std::string Name;                                           // the default scene's name, or the fallback name
    std::vector<std::string> AssetOrder;                        // the roots' asset names in scene order
    std::map<std::string, std::shared_ptr<Template>> Templates; // and the whole scene's
    std::shared_ptr<TemplateAssets> Assets = std::make_shared<TemplateAssets>();
    std::vector<std::string> Notes; // what the load logs as info: rules broken without harm to what is drawn
};

// The name given to an unnamed node: its glTF index, "node 3".
std::string UnnamedNodeName(int index);

// Takes the model's buffers and decoded images (the model is left without them). `fallbackName`
// names an unnamed default scene (the file's name without its extension). Throws PackageError.
PackageContent ConvertModel(tinygltf::Model& model, const std::string& fallbackName, DecodeBudget& budget);

} // namespace Platform
