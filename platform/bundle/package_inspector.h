#pragma once

// What a content package holds, and whether every reference in it holds up: the same check the
// package gets when it is loaded (AssetBundle::CheckContent), against the given registry, which
// reports unknown component types and fields, values that do not decode, node paths that do not
// resolve, and CallbackList targets and operations that do not exist, each with its node path.
// No component code runs.
//
// Main thread, or the thread that loaded the package before it is shared.

#include "platform/bundle/asset_bundle.h"

#include <string>
#include <vector>

namespace Platform {

class ComponentRegistry;

struct PackageReport {
    struct Node {
        std::string Path; // from the asset's root: "" is the root, "Plinth/Top" below it; as messages give it
                          // (long names cut, deep paths shortened, see PathForMessage)
        std::string Name;
        std::string Tag;
        bool Active = true;
        int Depth = 0;
        std::string Mesh;                    // empty without a mesh renderer
        std::vector<std::string> Materials;  // slot order
        std::vector<std::string> Components; // type names, cut as messages quote them
    };
    struct Asset {
        std::string Name;
        std::vector<Node> Nodes; // depth first, parents before children
    };
    struct Clip {
        std::string Name;
        float Length = 0.0f; // seconds
        // One per channel: "<node> <path> <interpolation>", "Door/Hinge rotation LINEAR"; the
        // node as its path in the first asset that holds it, or its name.
        std::vector<std::string> Channels;
    };

    struct Primitive {
        std::string Mode; // "triangles", "triangle strip", "lines", "points", ...
        std::size_t Vertices = 0;
        std::vector<std::string> Extensions; // decoded to read it (KHR_draco_mesh_compression)
    };
    struct MeshEntry {
        std::string Name;
        std::vector<Primitive> Primitives;
    };

    std::string Name;
    std::vector<MeshEntry> Meshes; // the package's meshes in glTF order
    std::size_t MeshCount = 0;
    std::size_t MaterialCount = 0;
    std::vector<Asset> Assets; // the root nodes', then the whole scene's when it is a node of its own
    std::vector<Clip> Clips;   // the animation clips, in the package's order
    // One line each: "<package>/<asset>: node \"<path>\": <what is wrong>".
    std::vector<std::string> Problems;

    bool Ok() const { return Problems.empty(); }
    // The listing and the problems as the package command prints them.
    std::string ToText() const;
};

PackageReport InspectPackage(AssetBundle& bundle, const ComponentRegistry& registry);

} // namespace Platform
