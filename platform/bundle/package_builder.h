#pragma once

// Builds a content package (.glb bytes) from a JSON description:
//
// {
//   "name": "orvantoexample",                      // the package's own name (default scene name)
//   "meshes": [                                    // primitives, referred to by name
//     {"name": "plinth", "type": "box", "size": [0.6, 0.9, 0.6]},             // centred box
//     {"name": "floor", "type": "plane", "size": [2, 2]},                    // x-z plane, normal +y
//     {"name": "ball", "type": "sphere", "radius": 0.2, "segments": 32, "rings": 16}
//   ],
//   "materials": [{"name": "stone", "color": [0.7, 0.7, 0.7, 1.0]}],        // rgb or rgba, 0..1
//       optional "metallic" (default 0) and "roughness" (default 0.5), 0..1; a colour whose
//       alpha is below 1 is blended
//   "nodes": [                                     // the roots are the package's assets
//     {"name": "orvantoexample", "tag": "Untagged", "active": true,
//      "position": [0, 0, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//      "mesh": "plinth", "materials": ["stone"],
//      "components": [{"type": "Layer", "LayerId": 1}],
//      "children": [...]}
//   ]
// }
//
// "rotation" is either Euler angles in degrees (applied z, then x, then y, as scene files do) or a
// unit quaternion [x, y, z, w]; "scale" may be one number. A node with a mesh and no materials
// gets a white "Default" material. Unknown keys are errors, so that a misspelt field is not lost.
//
// Any thread; pure.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Platform {

// Names the place in the description: "nodes[0].children[2].mesh: no mesh named \"box\"".
class PackageDescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> BuildPackage(const nlohmann::json& description);

} // namespace Platform
