#pragma once

// glTF meshes as the template's meshes: each primitive's attributes read through GltfAccessors
// (or decoded from KHR_draco_mesh_compression), its mode made triangles, lines or points (strips
// and fans become triangle lists; line strips and loops, lists of segments), and a mesh of
// several primitives joined into one vertex list with one material slot per primitive, each
// slot drawing its primitive's run of the joined triangles (Mesh::SlotRanges). Meshes
// made of the same accessors share their arrays. Any thread; part of one load.

#include "platform/bundle/decode_budget.h"
#include "platform/bundle/gltf_accessors.h"
#include "platform/scene/template.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tinygltf {
struct Model;
}

namespace Platform {

struct ConvertedMeshes {
    std::vector<std::shared_ptr<Mesh>> Meshes;   // by glTF index
    std::vector<std::vector<int>> MaterialSlots; // per mesh, one material per primitive
    // What breaks a rule without changing what is drawn (normals that are not unit length), at
    // most one line of each kind, for the load to log.
    std::vector<std::string> Notes;
};

// `defaultMaterial` gives the index of the material for primitives without one (made once).
ConvertedMeshes ConvertMeshes(const tinygltf::Model& model, GltfAccessors& accessors, DecodeBudget& budget,
                              const std::function<int()>& defaultMaterial);

} // namespace Platform
