#pragma once

// The JSON node schema shared by scene files and templates (see README.md):
//   {"name": "Cube", "tag": "Untagged", "active": true,
//    "position": [0, 0, 0], "rotation": [0, 90, 0] (Euler degrees) or [x, y, z, w],
//    "scale": [1, 1, 1], "mesh": 0, "materials": [0],
//    "components": [{"type": "Layer", "LayerId": 1}], "children": [ ... ]}
// A scene file ("resources/scenes/*.scene.json") is a JSON list of such nodes.

#include "platform/scene/load_context.h"
#include "platform/scene/template.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace Platform {

// Reads one node and its children. Unknown keys and malformed values are appended to `errors`
// (with `source` and the node path) and skipped. `parentPath` is the path of the parent node, ""
// for a root.
TemplateNode ParseTemplateNode(const nlohmann::json& node, const std::string& source, std::vector<LoadError>& errors,
                               const std::string& parentPath = {});

// Reads a scene file's text: a JSON list of root nodes. A text that is not JSON, or not a list,
// is one error and no nodes.
std::vector<TemplateNode> ParseSceneText(const std::string& text, const std::string& source, std::vector<LoadError>& errors);

// Reads the file at `path`; a missing or unreadable file is one error and no nodes.
std::vector<TemplateNode> LoadSceneFile(const std::string& path, std::vector<LoadError>& errors);

} // namespace Platform
