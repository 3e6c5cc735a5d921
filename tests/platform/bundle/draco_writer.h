/*
 * Turns one plain glTF primitive, held in memory as JSON plus a binary block, into a
 * Draco-compressed one in place. CompressWithDraco reads the indices and attributes through the
 * accessors, builds a draco::Mesh with them, encodes it and only then adds the new accessors, the
 * buffer view and the extension entry to the JSON. The DracoWriting helpers translate glTF type
 * names and component types into Draco's and throw std::invalid_argument for those they don't
 * handle. The old accessors and their bytes stay in the file, no longer used by this primitive's
 * attributes or indices.
 */
#pragma once

// KHR_draco_mesh_compression written as tools write it, for the tests: a primitive of a test file
// is compressed with Debian's libdraco, each vertex a Draco point (as glTF-Transform builds its
// Draco mesh), and its attributes and indices become accessors without buffer views. Morph
// targets stay in their plain accessors, as the extension leaves them.

#include "gltf_writer.h"

#include <draco/compression/encode.h>
#include <draco/mesh/mesh.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace BundleTest {

struct DracoOptions {
    draco::MeshEncoderMethod Method = draco::MESH_EDGEBREAKER_ENCODING;
    bool Deduplicate = false; // merge points whose attributes are all equal, as Draco's own tools do
    // Quantization is lossy: 14 bits divide the largest extent of the positions into 16383 steps.
    // GenericBits serves texture coordinates as well as generic attributes.
    int PositionBits = 14, NormalBits = 10, GenericBits = 12;
};

namespace DracoWriting {

inline int Components(const std::string& type) {
    if (type == "SCALAR") return 1;
    // "VEC3" gives '3' - '0' = 3. Matrix types end in the throw below.
    if (type.size() == 4 && type.starts_with("VEC")) return type[3] - '0';
    throw std::invalid_argument("no Draco attribute of type " + type);
}

inline draco::DataType DataType(int componentType) {
    switch (componentType) {
    case k_Float: return draco::DT_FLOAT32;
    case k_UShort: return draco::DT_UINT16;
    case k_UByte: return draco::DT_UINT8;
    case k_UInt: return draco::DT_UINT32;
    default: throw std::invalid_argument("no Draco data type for component type " + std::to_string(componentType));
    }
}

// The tightly packed bytes of accessor `index` (as the writer lays them out) and its element size.
inline const std::uint8_t* Elements(const GltfFile& file, int index, std::size_t& elementBytes) {
    // The accessor must have a buffer view. Those that CompressWithDraco appends have none, so a
    // primitive can be compressed only once.
    const nlohmann::json& a = file.Json["accessors"][static_cast<std::size_t>(index)];
    const nlohmann::json& view = file.Json["bufferViews"][a["bufferView"].get<std::size_t>()];
    // A float VEC3 gives 4 * 3 = 12 bytes, which callers also use as the stride.
    elementBytes = static_cast<std::size_t>(draco::DataTypeLength(DataType(a["componentType"]))) *
                   static_cast<std::size_t>(Components(a["type"]));
    // Points into Bin, so it is valid only until Bin reallocates; callers finish reading before
    // the encoded data is added.
    return file.Bin.data() + view["byteOffset"].get<std::size_t>() + a.value("byteOffset", std::size_t{0});
}

inline draco::GeometryAttribute::Type AttributeType(const std::string& name) {
    if (name == "POSITION") return draco::GeometryAttribute::POSITION;
    if (name == "NORMAL") return draco::GeometryAttribute::NORMAL;
    if (name.starts_with("TEXCOORD_")) return draco::GeometryAttribute::TEX_COORD;
    if (name.starts_with("COLOR_")) return draco::GeometryAttribute::COLOR;
    return draco::GeometryAttribute::GENERIC; // tangents, joints, weights
}

} // namespace DracoWriting

// Compresses mesh `mesh` primitive `primitive` of `file` (its attributes plain float, 8- or
// 16-bit accessors); returns the number of Draco points.
inline std::uint32_t CompressWithDraco(GltfFile& file, int mesh, int primitive, const DracoOptions& options = {}) {
    using namespace DracoWriting;
    // This reference outlives the push_backs below because they grow other arrays, not the meshes.
    nlohmann::json& source =
        file.Json["meshes"][static_cast<std::size_t>(mesh)]["primitives"][static_cast<std::size_t>(primitive)];
    const std::size_t vertices = file.Json["accessors"][source["attributes"]["POSITION"].get<std::size_t>()]["count"];
    draco::Mesh draco;
    draco.set_num_points(static_cast<std::uint32_t>(vertices));
    std::vector<std::uint32_t> indices;
    if (source.contains("indices")) {
        const nlohmann::json& a = file.Json["accessors"][source["indices"].get<std::size_t>()];
        std::size_t size = 0;
        const std::uint8_t* data = Elements(file, source["indices"], size);
        for (std::size_t i = 0; i < a["count"].get<std::size_t>(); ++i) {
            // Zeroed first because memcpy fills only the low `size` bytes: a 16-bit index 34 12
            // reads as 0x1234.
            std::uint32_t index = 0;
            std::memcpy(&index, data + i * size, size); // little-endian, as glTF
            indices.push_back(index);
        }
    } else {
        // Without indices, each three consecutive vertices form a triangle.
        for (std::uint32_t i = 0; i < vertices; ++i) indices.push_back(i);
    }
    // An incomplete last triangle is dropped: 7 indices give two faces.
    for (std::size_t f = 0; f + 2 < indices.size(); f += 3)
        draco.AddFace({draco::PointIndex(indices[f]), draco::PointIndex(indices[f + 1]), draco::PointIndex(indices[f + 2])});
    struct Named {
        std::string Name;
        int Id, ComponentType;
        std::string Type;
    };
    // Remembers what the new accessors need, as the primitive's attribute map is replaced at the
    // end.
    std::vector<Named> named;
    for (const auto& [name, accessor] : source["attributes"].items()) {
        const nlohmann::json& a = file.Json["accessors"][accessor.get<std::size_t>()];
        std::size_t size = 0;
        const std::uint8_t* data = Elements(file, accessor, size);
        const draco::DataType type = DataType(a["componentType"]);
        draco::GeometryAttribute attribute;
        attribute.Init(AttributeType(name), nullptr, static_cast<std::uint8_t>(Components(a["type"])), type,
                       a.value("normalized", false), static_cast<std::int64_t>(size), 0);
        // Identity mapping makes point v use value v, which the loop below fills in.
        const int id = draco.AddAttribute(attribute, true, static_cast<std::uint32_t>(vertices));
        for (std::uint32_t v = 0; v < vertices; ++v)
            draco.attribute(id)->SetAttributeValue(draco::AttributeValueIndex(v), data + v * size);
        named.push_back({name, id, a["componentType"], a["type"]});
    }
    if (options.Deduplicate) {
        // Values go first: points merge only when they share value indices, and until then each
        // point has its own. Two unindexed triangles forming a flat quad shrink from 6 points to
        // 4.
        draco.DeduplicateAttributeValues();
        draco.DeduplicatePointIds();
    }
    draco::Encoder encoder;
    encoder.SetEncodingMethod(options.Method);
    // Applies to float data only; integer joints stay exact.
    encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, options.PositionBits);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::NORMAL, options.NormalBits);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::TEX_COORD, options.GenericBits);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::GENERIC, options.GenericBits);
    draco::EncoderBuffer encoded;
    if (!encoder.EncodeMeshToBuffer(draco, &encoded).ok()) throw std::runtime_error("Draco does not encode the primitive");

    nlohmann::json attributes = nlohmann::json::object(), ids = nlohmann::json::object();
    for (const Named& n : named) {
        // Counted after any merging, so it can be lower than the source's vertex count.
        file.Json["accessors"].push_back({{"componentType", n.ComponentType}, {"count", draco.num_points()}, {"type", n.Type}});
        attributes[n.Name] = file.Json["accessors"].size() - 1;
        // The extension refers to attributes by Draco's unique id, not by their position in the
        // mesh.
        ids[n.Name] = draco.attribute(n.Id)->unique_id();
    }
    // Indices are declared 32-bit whatever the source used; 2 faces give a count of 6.
    file.Json["accessors"].push_back({{"componentType", k_UInt}, {"count", draco.num_faces() * 3}, {"type", "SCALAR"}});
    source["indices"] = file.Json["accessors"].size() - 1;
    source["attributes"] = attributes;
    source["extensions"]["KHR_draco_mesh_compression"] = {{"bufferView", file.View(encoded.data(), encoded.size())},
                                                          {"attributes", ids}};
    // A missing list starts as null and push_back makes it an array. The search keeps the name
    // single when several primitives are compressed.
    for (const char* list : {"extensionsUsed", "extensionsRequired"})
        if (!file.Json.contains(list) || !file.Json[list].is_array() ||
            std::find(file.Json[list].begin(), file.Json[list].end(), "KHR_draco_mesh_compression") == file.Json[list].end())
            file.Json[list].push_back("KHR_draco_mesh_compression");
    return draco.num_points();
}

} // namespace BundleTest
