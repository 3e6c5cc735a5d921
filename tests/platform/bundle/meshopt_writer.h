#pragma once

// EXT_meshopt_compression written the way gltfpack writes it, for the tests and the package
// fuzzer's seed: the compressed bytes in buffer 0 (the binary chunk), and the views themselves
// pointing into buffer 1, a "fallback" buffer without data. Compressed with meshoptimizer's own
// encoder; the box is the unit box of the tests, without a texture.

#include "gltf_writer.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace BundleTest {

// A unit box: positions, normals, texture coordinates and indices (16- or 32-bit), one view each,
// named "positions", "normals", "uvs" and "indices"; mesh and node "Cube" in the scene "Crate".
inline GltfFile UnitBox(int indexType = k_UShort) {
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::uint32_t> indices;
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2, a = (axis + 1) % 3, b = (axis + 2) % 3;
        const float sign = face % 2 ? -1.0f : 1.0f;
        const auto base = static_cast<std::uint32_t>(positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners) {
            std::array<float, 3> p{}, n{};
            p[axis] = 0.5f * sign;
            p[a] = 0.5f * corner[0];
            p[b] = 0.5f * corner[1];
            n[axis] = sign;
            positions.push_back(p);
            normals.push_back(n);
            uvs.push_back({(corner[0] + 1) / 2, (1 - corner[1]) / 2});
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
    }
    GltfFile file;
    auto named = [&](int view, const char* name) {
        file.Json["bufferViews"][view]["name"] = name;
        return view;
    };
    const int pos = file.Accessor(named(file.View(positions), "positions"), k_Float, positions.size(), "VEC3");
    file.Json["accessors"][pos]["min"] = {-0.5, -0.5, -0.5};
    file.Json["accessors"][pos]["max"] = {0.5, 0.5, 0.5};
    const int nor = file.Accessor(named(file.View(normals), "normals"), k_Float, normals.size(), "VEC3");
    const int uv = file.Accessor(named(file.View(uvs), "uvs"), k_Float, uvs.size(), "VEC2");
    int idx;
    if (indexType == k_UShort) {
        std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
        idx = file.Accessor(named(file.View(narrow), "indices"), k_UShort, narrow.size(), "SCALAR");
    } else {
        idx = file.Accessor(named(file.View(indices), "indices"), k_UInt, indices.size(), "SCALAR");
    }
    file.Json["meshes"] = nlohmann::json::array(
        {{{"name", "Cube"},
          {"primitives", nlohmann::json::array(
                             {{{"attributes", {{"POSITION", pos}, {"NORMAL", nor}, {"TEXCOORD_0", uv}}}, {"indices", idx}}})}}});
    file.Json["nodes"] = nlohmann::json::array({{{"name", "Cube"}, {"mesh", 0}}});
    file.Json["scenes"] = nlohmann::json::array({{{"name", "Crate"}, {"nodes", {0}}}});
    file.Json["scene"] = 0;
    return file;
}

// One view to compress: its mode, its element size, and the filter name written beside it (the
// bytes must already be in the filter's encoding, see meshopt_encodeFilterOct and the others).
struct MeshoptView {
    int View = 0;
    const char* Mode = "ATTRIBUTES"; // or "TRIANGLES", "INDICES"
    int Stride = 0;
    const char* Filter = nullptr; // written only when set
};

// Rewrites `file` in gltfpack's shape: the listed views' bytes are encoded into buffer 0, each view
// gets the extension and points into the fallback buffer 1; other views keep their bytes in
// buffer 0. The extension is used and required.
inline void MeshoptCompress(GltfFile& file, const std::vector<MeshoptView>& compress) {
    std::vector<std::uint8_t> bin;
    std::size_t fallback = 0;
    nlohmann::json& views = file.Json["bufferViews"];
    for (std::size_t v = 0; v < views.size(); ++v) {
        nlohmann::json& view = views[v];
        const std::size_t offset = view.value("byteOffset", std::size_t{0}), length = view["byteLength"].get<std::size_t>();
        const std::uint8_t* data = file.Bin.data() + offset;
        const auto it = std::find_if(compress.begin(), compress.end(), [&](const MeshoptView& c) { return c.View == int(v); });
        while (bin.size() % 4 != 0) bin.push_back(0);
        if (it == compress.end()) {
            view["byteOffset"] = bin.size();
            bin.insert(bin.end(), data, data + length);
            continue;
        }
        const std::string mode = it->Mode;
        const std::size_t stride = static_cast<std::size_t>(it->Stride), count = length / stride;
        std::vector<std::uint8_t> encoded;
        if (mode == "ATTRIBUTES") {
            encoded.resize(meshopt_encodeVertexBufferBound(count, stride));
            encoded.resize(meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), data, count, stride));
        } else {
            std::vector<unsigned int> indices(count);
            for (std::size_t i = 0; i < count; ++i) {
                if (stride == 2) {
                    std::uint16_t narrow = 0;
                    std::memcpy(&narrow, data + i * 2, 2);
                    indices[i] = narrow;
                } else {
                    std::memcpy(&indices[i], data + i * 4, 4);
                }
            }
            const std::size_t vertices = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end()) + 1;
            if (mode == "TRIANGLES") {
                encoded.resize(meshopt_encodeIndexBufferBound(count, vertices));
                encoded.resize(meshopt_encodeIndexBuffer(encoded.data(), encoded.size(), indices.data(), count));
            } else {
                encoded.resize(meshopt_encodeIndexSequenceBound(count, vertices));
                encoded.resize(meshopt_encodeIndexSequence(encoded.data(), encoded.size(), indices.data(), count));
            }
        }
        if (encoded.empty()) throw std::runtime_error("meshoptimizer did not encode view " + std::to_string(v));
        nlohmann::json ext = {{"buffer", 0},          {"byteOffset", bin.size()}, {"byteLength", encoded.size()},
                              {"byteStride", stride}, {"count", count},           {"mode", mode}};
        if (it->Filter) ext["filter"] = it->Filter;
        bin.insert(bin.end(), encoded.begin(), encoded.end());
        while (fallback % 4 != 0) ++fallback;
        view["buffer"] = 1;
        view["byteOffset"] = fallback;
        view["extensions"]["EXT_meshopt_compression"] = ext;
        fallback += length;
    }
    file.Bin = std::move(bin);
    file.Json["buffers"] =
        nlohmann::json::array({{{"byteLength", file.Bin.size()}},
                               {{"byteLength", fallback}, {"extensions", {{"EXT_meshopt_compression", {{"fallback", true}}}}}}});
    file.Json["extensionsUsed"].push_back("EXT_meshopt_compression");
    file.Json["extensionsRequired"].push_back("EXT_meshopt_compression");
}

// The standard compression of UnitBox: every attribute in mode ATTRIBUTES, the indices as
// triangles.
inline void MeshoptCompressBox(GltfFile& box) {
    const int indexStride = box.Json["accessors"][3]["componentType"] == k_UShort ? 2 : 4;
    MeshoptCompress(box, {{0, "ATTRIBUTES", 12}, {1, "ATTRIBUTES", 12}, {2, "ATTRIBUTES", 8}, {3, "TRIANGLES", indexStride}});
}

} // namespace BundleTest
