/*
 * Builds a small textured box in memory and writes it to a test's folder as a glTF model. The
 * geometry is laid out first, as positions, then texture coordinates, then indices, and the JSON
 * afterwards describes that layout with literal offsets and counts. A change to the vertex or
 * index data therefore has to be repeated in the accessors and buffer views.
 */
#pragma once

// A model as an exporter writes it, for tests of `run MODEL` and `view MODEL`: a box 40 cm a side
// standing on its origin (8 corners, 12 triangles), a white texture under the given base colour,
// in an unnamed scene, written as NAME.gltf beside NAME.bin and white.png.

#include "platform/graphics/image.h"
#include "tests/support/temp_folder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// `file` renames only the .gltf; the geometry keeps `name`. With name "box" and file "copy",
// copy.gltf refers to box.bin.
inline void WriteBoxModel(const TempFolder& folder, const std::string& name, std::vector<double> colour = {0.1, 0.8, 0.1, 1.0},
                          const std::string& file = {}) {
    std::vector<float> floats;
    // The three low bits of i choose the side on x, y and z: corner 5 (binary 101) is (0.2, 0,
    // 0.2). Y runs from 0 to 0.4, which puts the base on the origin.
    for (int i = 0; i < 8; ++i) {
        floats.push_back((i & 1) ? 0.2f : -0.2f);
        floats.push_back((i & 2) ? 0.4f : 0.0f);
        floats.push_back((i & 4) ? 0.2f : -0.2f);
    }
    // Texture coordinates follow as a block of their own, taken from the x and y bits, so corner 5
    // gets (1, 0).
    for (int i = 0; i < 8; ++i) floats.push_back((i & 1) ? 1.0f : 0.0f), floats.push_back((i & 2) ? 1.0f : 0.0f);
    // Two triangles per side, wound counterclockwise seen from outside, which glTF treats as the
    // front face.
    const std::vector<std::uint16_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                                2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    // The sizes give the offsets used below: 8 × 3 × 4 = 96 bytes of positions, 8 × 2 × 4 = 64 of
    // texture coordinates from 96, and 36 × 2 = 72 of indices from 160, 232 in all.
    std::string bin(reinterpret_cast<const char*>(floats.data()), floats.size() * sizeof(float));
    bin.append(reinterpret_cast<const char*>(indices.data()), indices.size() * sizeof(std::uint16_t));
    folder.Write(name + ".bin", bin);
    Platform::Graphics::Image white(2, 2);
    // The texture is multiplied by the base colour, so white leaves `colour` unchanged.
    std::fill(white.Pixels.begin(), white.Pixels.end(), 255);
    const auto png = Platform::Graphics::EncodePng(white);
    folder.Write("white.png", std::string(png.begin(), png.end()));
    const nlohmann::json gltf = {
        {"asset", {{"version", "2.0"}}},
        {"extensionsUsed", {"KHR_materials_emissive_strength"}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"name", "Box"}, {"mesh", 0}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"indices", 2}, {"material", 0}}}}}}},
        {"materials", {{{"pbrMetallicRoughness", {{"baseColorFactor", colour}, {"baseColorTexture", {{"index", 0}}}}}}}},
        {"textures", {{{"source", 0}}}},
        {"images", {{{"uri", "white.png"}}}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", 5126},
           {"count", 8},
           {"type", "VEC3"},
           {"min", {-0.2, 0, -0.2}},
           {"max", {0.2, 0.4, 0.2}}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", 8}, {"type", "VEC2"}},
          {{"bufferView", 2}, {"componentType", 5123}, {"count", 36}, {"type", "SCALAR"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 96}},
          {{"buffer", 0}, {"byteOffset", 96}, {"byteLength", 64}},
          {{"buffer", 0}, {"byteOffset", 160}, {"byteLength", 72}}}},
        {"buffers", {{{"uri", name + ".bin"}, {"byteLength", bin.size()}}}},
    };
    folder.Write((file.empty() ? name : file) + ".gltf", gltf.dump(2));
}

} // namespace TestSupport
