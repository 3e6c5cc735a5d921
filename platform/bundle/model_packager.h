#pragma once

// Turns a model made by another tool into a content package: a .glb, or a .gltf whose buffers
// and images are files beside it, plus an optional description that attaches what glTF has no
// word for to nodes by path:
//
// {
//   "name": "lamp",                                   // optional: the package's name
//   "nodes": {
//     "Lamp":       {"components": [{"type": "LayerButton", "LayerId": 1}]},
//     "Lamp/Shade": {"tag": "Fx", "active": false}
//   }
// }
//
// A path starts at a root node of the default scene; unnamed nodes are "node 3" (their index).
// The result is one self-contained .glb: every buffer and image file goes into its binary chunk;
// the model's meshes, materials, textures and extras are kept as they are. An unnamed default
// scene takes the file's name. Unknown keys and paths are errors.
//
// Any thread; pure (files are read through `readBeside`).

#include "platform/bundle/package_builder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Platform {

// The bytes of a file that the model names by a relative URI (already percent-decoded); throws
// with a message naming it when there is none.
using ModelFileReader = std::function<std::vector<std::uint8_t>(const std::string& relativePath)>;

// "shade%20texture.png" as the file name a model's relative URI stands for.
std::string PercentDecodedUri(const std::string& uri);

// `fileName` is the model's file name (".glb" means binary). Throws PackageDescriptionError.
std::vector<std::uint8_t> PackageModel(std::span<const std::uint8_t> model, const std::string& fileName,
                                       const ModelFileReader& readBeside, const nlohmann::json* description);

} // namespace Platform
