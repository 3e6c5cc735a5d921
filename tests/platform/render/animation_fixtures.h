#pragma once

// Animated packages written at test time with the tests' glTF writer: each fixture is a .glb in
// memory, in the shapes exporters write.

#include "tests/platform/bundle/gltf_writer.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include <string>
#include <vector>

namespace AnimationFixtures {

using BundleTest::GltfFile;
using BundleTest::k_Float;
using nlohmann::json;

inline int Floats(GltfFile& file, const std::vector<float>& values, std::size_t count, const char* type) {
    return file.Accessor(file.View(values), k_Float, count, type);
}

// Adds one animation of one sampler and one channel; returns the animation's index.
inline int AddClip(GltfFile& file, const std::string& name, int node, const char* path, const char* interpolation,
                   const std::vector<float>& times, const std::vector<float>& values, const char* valueType,
                   std::size_t valueCount) {
    const int input = Floats(file, times, times.size(), "SCALAR");
    const int output = Floats(file, values, valueCount, valueType);
    file.Json["animations"].push_back(
        {{"name", name},
         {"samplers", json::array({{{"input", input}, {"output", output}, {"interpolation", interpolation}}})},
         {"channels", json::array({{{"sampler", 0}, {"target", {{"node", node}, {"path", path}}}}})}});
    return static_cast<int>(file.Json["animations"].size() - 1);
}

// A triangle mesh of `positions` (every three a triangle); returns the mesh index.
inline int AddMesh(GltfFile& file, const std::vector<glm::vec3>& positions, json attributes = json::object()) {
    std::vector<float> flat;
    for (const auto& p : positions) flat.insert(flat.end(), {p.x, p.y, p.z});
    attributes["POSITION"] = Floats(file, flat, positions.size(), "VEC3");
    file.Json["meshes"].push_back({{"name", "mesh"}, {"primitives", json::array({{{"attributes", attributes}}})}});
    return static_cast<int>(file.Json["meshes"].size() - 1);
}

// A double-sided material of one colour; returns its index.
inline int AddColour(GltfFile& file, glm::vec3 colour) {
    file.Json["materials"].push_back(
        {{"pbrMetallicRoughness", {{"baseColorFactor", {colour.r, colour.g, colour.b, 1}}, {"metallicFactor", 0}}},
         {"doubleSided", true}});
    return static_cast<int>(file.Json["materials"].size() - 1);
}

// Gives `node` a box of side `size` around its origin, with face normals, in `colour`.
inline void AddBox(GltfFile& file, int node, float size, glm::vec3 colour) {
    std::vector<glm::vec3> positions;
    std::vector<float> normals;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            glm::vec3 n(0.0f), u(0.0f), v(0.0f);
            n[axis] = side;
            u[(axis + 1) % 3] = 1.0f;
            v[(axis + 2) % 3] = 1.0f;
            const glm::vec3 c = n * 0.5f * size;
            const glm::vec3 a = u * 0.5f * size, b = v * 0.5f * size;
            for (const glm::vec3& p : {c - a - b, c + a - b, c + a + b, c - a - b, c + a + b, c - a + b}) {
                positions.push_back(p);
                normals.insert(normals.end(), {n.x, n.y, n.z});
            }
        }
    const int mesh = AddMesh(file, positions, {{"NORMAL", Floats(file, normals, positions.size(), "VEC3")}});
    file.Json["meshes"][mesh]["primitives"][0]["material"] = AddColour(file, colour);
    file.Json["nodes"][node]["mesh"] = mesh;
}

// Root "Stage" with child "Mover" (node 1), moved by three clips: "Slide" (LINEAR translation
// through (0,0,0) at 0 s, (1,0,0) at 1 s, (1,2,0) at 2 s), "Hop" (STEP translation to (0,5,0) at
// 1 s) and "Ease" (CUBICSPLINE translation in x from 0 to 1 over 1 s, out-tangent 2 at the start),
// "Turn" (LINEAR rotation from none to 90 degrees about y over 1 s), and "Drift", which would move
// the root itself by (3,0,0) over 1 s.
inline GltfFile MoverFile(json rootExtras = nullptr) {
    GltfFile file;
    json root = {{"name", "Stage"}, {"children", {1}}};
    if (!rootExtras.is_null()) root["extras"] = rootExtras;
    file.Json["nodes"] = json::array({root, {{"name", "Mover"}}});
    file.Json["scenes"] = json::array({{{"name", "stage"}, {"nodes", {0}}}});
    file.Json["scene"] = 0;
    AddClip(file, "Slide", 1, "translation", "LINEAR", {0, 1, 2}, {0, 0, 0, 1, 0, 0, 1, 2, 0}, "VEC3", 3);
    AddClip(file, "Hop", 1, "translation", "STEP", {0, 1}, {0, 0, 0, 0, 5, 0}, "VEC3", 2);
    // Per key: in-tangent, value, out-tangent.
    AddClip(file, "Ease", 1, "translation", "CUBICSPLINE", {0, 1}, {0, 0, 0, 0, 0, 0, 2, 0, 0, /**/ 0, 0, 0, 1, 0, 0, 0, 0, 0},
            "VEC3", 6);
    const float s = std::sqrt(0.5f);
    AddClip(file, "Turn", 1, "rotation", "LINEAR", {0, 1}, {0, 0, 0, 1, 0, s, 0, s}, "VEC4", 2);
    AddClip(file, "Drift", 0, "translation", "LINEAR", {0, 1}, {0, 0, 0, 3, 0, 0}, "VEC3", 2);
    return file;
}

// A two-bone arm: root "Rig" (node 0) holds "Shoulder" (node 1, at the origin) with child "Elbow"
// (node 2, at (1,0,0)), and "Arm" (node 3, at (5,0,0): a skinned mesh's own place does not count)
// skinned to the two bones. Clip "Bend" turns the elbow from none to 90 degrees about z over 1 s.
// Autoplay is off. The arm's vertices, each with its two weights (shoulder, elbow) and normal:
struct ArmVertex {
    glm::vec3 Position;
    float Shoulder, Elbow;
    glm::vec3 Normal;
};
inline GltfFile ArmFile(const std::vector<ArmVertex>& vertices, json primitive = json::object()) {
    GltfFile file;
    std::vector<glm::vec3> positions;
    std::vector<std::uint16_t> joints;
    std::vector<float> weights, normals;
    for (const ArmVertex& v : vertices) {
        positions.push_back(v.Position);
        joints.insert(joints.end(), {0, 1, 0, 0});
        weights.insert(weights.end(), {v.Shoulder, v.Elbow, 0, 0});
        normals.insert(normals.end(), {v.Normal.x, v.Normal.y, v.Normal.z});
    }
    const int jointAccessor = file.Accessor(file.View(joints), BundleTest::k_UShort, vertices.size(), "VEC4");
    const int weightAccessor = Floats(file, weights, vertices.size(), "VEC4");
    const int normalAccessor = Floats(file, normals, vertices.size(), "VEC3");
    AddMesh(file, positions, {{"JOINTS_0", jointAccessor}, {"WEIGHTS_0", weightAccessor}, {"NORMAL", normalAccessor}});
    for (const auto& [key, value] : primitive.items()) file.Json["meshes"][0]["primitives"][0][key] = value;
    std::vector<float> inverseBind(32, 0.0f);
    for (int m = 0; m < 2; ++m)
        for (int d = 0; d < 4; ++d) inverseBind[static_cast<std::size_t>(m * 16 + d * 5)] = 1.0f;
    inverseBind[16 + 12] = -1.0f; // the elbow's bind pose is at x = 1
    const int ibm = Floats(file, inverseBind, 2, "MAT4");
    file.Json["skins"] = json::array({{{"name", "arm"}, {"joints", {1, 2}}, {"inverseBindMatrices", ibm}}});
    file.Json["nodes"] = json::array({
        {{"name", "Rig"},
         {"children", {1, 3}},
         {"extras", {{"components", json::array({{{"type", "AnimationPlayer"}, {"Autoplay", false}}})}}}},
        {{"name", "Shoulder"}, {"children", {2}}},
        {{"name", "Elbow"}, {"translation", {1, 0, 0}}},
        {{"name", "Arm"},
         {"mesh", 0},
         {"skin", 0},
         {"translation", {5, 0, 0}},
         {"extras",
          {{"components", json::array({{{"type", "BoxCollider"}}, {{"type", "SkinnedMesh"}, {"UpdateCollider", true}}})}}}},
    });
    file.Json["scenes"] = json::array({{{"name", "rig"}, {"nodes", {0}}}});
    const float s = std::sqrt(0.5f);
    AddClip(file, "Bend", 2, "rotation", "LINEAR", {0, 1}, {0, 0, 0, 1, 0, 0, s, s}, "VEC4", 2);
    return file;
}

// The arm as three vertices on the x axis, normals up: x = 0 on the shoulder, x = 1.5 half on
// each bone, x = 2 on the elbow.
inline GltfFile ArmFile() {
    const glm::vec3 up(0, 1, 0);
    return ArmFile({{{0, 0, 0}, 1, 0, up}, {{1.5f, 0, 0}, 0.5f, 0.5f, up}, {{2, 0, 0}, 0, 1, up}});
}

// The arm as a bar to be seen: from x = 0 to 2 and 0.3 high around the x axis, facing -z, in
// `colour`; on the shoulder up to x = 0.75, on the elbow from x = 1.25, blended between.
inline GltfFile ArmBarFile(glm::vec3 colour) {
    std::vector<ArmVertex> vertices;
    const auto at = [](float x, float y) {
        const float elbow = std::clamp((x - 0.75f) / 0.5f, 0.0f, 1.0f);
        return ArmVertex{{x, y, 0}, 1 - elbow, elbow, {0, 0, -1}};
    };
    for (int i = 0; i < 8; ++i) {
        const float x0 = 0.25f * static_cast<float>(i), x1 = x0 + 0.25f;
        for (const auto& [x, y] : {std::pair{x0, -0.15f}, {x1, -0.15f}, {x1, 0.15f}, {x0, -0.15f}, {x1, 0.15f}, {x0, 0.15f}})
            vertices.push_back(at(x, y));
    }
    GltfFile file = ArmFile(vertices, {{"material", 0}}); // the file's first material:
    AddColour(file, colour);
    return file;
}

// The eight corners of a unit cube as twelve triangles.
inline std::vector<glm::vec3> CubeCorners() {
    return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
}

// Root "Cube" (node 0) with a mesh of the cube's eight corners (twelve triangles) and eight morph targets, target t moving corner
// t by (0, t + 1, 0). Clip "Breathe" animates all eight weights LINEAR from 0 at 0 s to 1 at 1 s.
inline GltfFile MorphCubeFile() {
    GltfFile file;
    const std::vector<glm::vec3> corners = CubeCorners();
    json targets = json::array();
    for (int t = 0; t < 8; ++t) {
        std::vector<float> delta(24, 0.0f);
        delta[static_cast<std::size_t>(t * 3 + 1)] = static_cast<float>(t + 1);
        targets.push_back({{"POSITION", Floats(file, delta, 8, "VEC3")}});
    }
    AddMesh(file, corners);
    const std::vector<std::uint16_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                                2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    file.Json["meshes"][0]["primitives"][0]["indices"] = file.Accessor(file.View(indices), BundleTest::k_UShort, 36, "SCALAR");
    file.Json["meshes"][0]["primitives"][0]["targets"] = targets;
    file.Json["nodes"] = json::array({{{"name", "Cube"}, {"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"name", "cube"}, {"nodes", {0}}}});
    std::vector<float> weights(16, 0.0f);
    for (int t = 0; t < 8; ++t) weights[static_cast<std::size_t>(8 + t)] = 1.0f;
    AddClip(file, "Breathe", 0, "weights", "LINEAR", {0, 1}, weights, "SCALAR", 16);
    return file;
}

} // namespace AnimationFixtures
