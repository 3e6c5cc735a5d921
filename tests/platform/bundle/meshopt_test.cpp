// Packages whose buffer views are compressed with EXT_meshopt_compression, in gltfpack's shape
// (compressed bytes in the binary chunk, the views in a fallback buffer without data): compressed
// here with meshoptimizer's encoder, decoded by the load to what the uncompressed file holds, and
// every broken field refused naming the buffer view and the package.

#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/decode_budget.h"
#include "platform/bundle/meshopt_decoder.h"
#include "platform/bundle/model_packager.h"

#include "meshopt_writer.h"
#include "platform/log/log.h"
#include "tests/support/run_viewer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace Platform;
using namespace BundleTest;
using nlohmann::json;
using ::testing::HasSubstr;

namespace {

// Returns null when the load refuses the package, with the cause in `reason`. `file` matters to a
// package whose scene has no name, since the messages then name it after the file.
std::shared_ptr<AssetBundle> LoadMeshopt(const std::vector<std::uint8_t>& bytes, std::string& reason,
                                         const std::string& file = {}) {
    return AssetBundle::LoadFromMemory(bytes, &reason, file);
}

// The JSON and binary chunk of a .glb.
GltfFile Split(const std::vector<std::uint8_t>& glb) {
    // Copied with memcpy because `at` need not be aligned for a 32-bit read. The bytes of a .glb
    // are little-endian and are taken as they lie, so this expects a little-endian host.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, glb.data() + at, 4);
        return v;
    };
    GltfFile out;
    // A .glb starts with a 12-byte header. The first chunk's length is at byte 12, its type at 16
    // and its JSON at 20.
    const std::uint32_t jsonLength = u32(12);
    out.Json = json::parse(glb.begin() + 20, glb.begin() + 20 + jsonLength);
    // The start of the second chunk's own header, 8 bytes of length and type. With 100 bytes of
    // JSON the header is at 120 and the data at 128. A package that ends after its JSON leaves Bin
    // empty.
    const std::size_t bin = 20 + jsonLength;
    if (bin + 8 <= glb.size()) out.Bin.assign(glb.begin() + bin + 8, glb.begin() + bin + 8 + u32(bin));
    return out;
}

// The decoder's rewrite of `file`, split again; fails the test when it gives nothing.
GltfFile Rewritten(const GltfFile& file) {
    const std::vector<std::uint8_t> glb = file.Glb();
    DecodeBudget budget(glb.size());
    std::optional<std::vector<std::uint8_t>> rewritten = DecodeMeshoptViews(glb, budget, "file");
    // An exception rather than ASSERT, which can only leave a function returning void. GoogleTest
    // reports the uncaught exception as a failure of the running test.
    if (!rewritten) throw std::runtime_error("the package was not rewritten");
    return Split(*rewritten);
}

// Copies a view out as an array of T. It reads from the binary chunk without looking at the view's
// "buffer", and ignores any byteStride, so it suits views that lie in buffer 0 and whose items
// follow each other closely. Bytes left over after the last whole T are dropped.
template <class T>
std::vector<T> ViewItems(const GltfFile& file, int view) {
    const json& v = file.Json["bufferViews"][view];
    const std::size_t offset = v.value("byteOffset", std::size_t{0}), length = v["byteLength"].get<std::size_t>();
    std::vector<T> out(length / sizeof(T));
    std::memcpy(out.data(), file.Bin.data() + offset, out.size() * sizeof(T));
    return out;
}

// A triangle with its corners turned so that the smallest index comes first: the triangle codec
// may turn triangles (keeping their winding), and a renderer draws them the same.
std::array<std::uint32_t, 3> Turned(const MeshArray<std::uint32_t>& indices, std::size_t triangle) {
    // Turning moves the first corner to the end: (5, 2, 9) becomes (2, 9, 5) and stops there.
    // Swapping two corners instead would reverse the winding and hide a real difference. The
    // comparisons are strict, so a triangle that repeats its smallest index also comes to rest.
    std::array<std::uint32_t, 3> t{indices[triangle * 3], indices[triangle * 3 + 1], indices[triangle * 3 + 2]};
    while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
    return t;
}

// Floats are compared exactly, because the codec loses nothing when no filter is used.
// `turnedTriangles` is for indices that went through mode TRIANGLES; it forgives a turn within a
// triangle, but the triangles must still come in the same order.
void ExpectSameMesh(const Mesh& decoded, const Mesh& expected, bool turnedTriangles) {
    EXPECT_EQ(decoded.Positions, expected.Positions);
    EXPECT_EQ(decoded.Normals, expected.Normals);
    EXPECT_EQ(decoded.TexCoords, expected.TexCoords);
    // ASSERT, since the loop below reads the decoded indices up to the expected count. It leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(decoded.Indices.size(), expected.Indices.size());
    if (turnedTriangles) {
        for (std::size_t t = 0; t < expected.Indices.size() / 3; ++t)
            EXPECT_EQ(Turned(decoded.Indices, t), Turned(expected.Indices, t)) << "triangle " << t;
    } else {
        EXPECT_EQ(decoded.Indices, expected.Indices);
    }
    EXPECT_EQ(decoded.BoundsMin, expected.BoundsMin);
    EXPECT_EQ(decoded.BoundsMax, expected.BoundsMax);
}

} // namespace

TEST(Meshopt, CompressedBoxDecodesToTheSameVerticesAndIndices) {
    for (int indexType : {k_UShort, k_UInt}) {
        SCOPED_TRACE(indexType == k_UShort ? "16-bit indices" : "32-bit indices");
        std::string reason;
        // The expected mesh comes from the same loader given the uncompressed box, so both sides
        // pass through the same mesh conversion and differ only in the decoding.
        auto reference = LoadMeshopt(UnitBox(indexType).Glb(), reason);
        ASSERT_NE(reference, nullptr) << reason;
        const Mesh& expected = *reference->Assets()->Meshes[0];

        // A fresh box, as the compression changes the file it is given.
        GltfFile file = UnitBox(indexType);
        MeshoptCompressBox(file);
        // Without this check the test would also pass if the helper had compressed nothing.
        ASSERT_LT(file.Bin.size(), UnitBox(indexType).Bin.size()); // it is compressed
        // Set up after the reference was loaded, so what it holds comes from the compressed load
        // alone.
        ScopedLogCapture log;
        auto bundle = LoadMeshopt(file.Glb(), reason);
        ASSERT_NE(bundle, nullptr) << reason;
        EXPECT_TRUE(log.Lines().empty()); // nothing said about the extension
        EXPECT_EQ(bundle->Name(), "Crate");
        ExpectSameMesh(*bundle->Assets()->Meshes[0], expected, /*turnedTriangles=*/true);
        // The decoded views are charged to the load's budget.
        const std::uint64_t indexBytes = indexType == k_UShort ? 2 : 4;
        // 24 vertices with 12-byte positions and normals and 8-byte texture coordinates take 768
        // bytes, and 36 indices add 72 or 144: at least 840 or 912 in all. It is a lower bound, so
        // the load may charge for other things too.
        EXPECT_GE(bundle->DecodedBytes(), 24 * 12 * 2 + 24 * 8 + 36 * indexBytes);
    }
}

TEST(Meshopt, IndexSequencesAndInterleavedAttributesDecodeExactly) {
    std::string reason;
    auto reference = LoadMeshopt(UnitBox(k_UInt).Glb(), reason);
    ASSERT_NE(reference, nullptr) << reason;
    const Mesh& expected = *reference->Assets()->Meshes[0];

    // Positions and normals interleaved in one view of stride 24, as some exporters write them.
    GltfFile file = UnitBox(k_UInt);
    // The box's views are, in order, positions, normals, texture coordinates and indices. The
    // numbers 0 to 3 stand for these throughout the tests.
    const auto positions = ViewItems<glm::vec3>(file, 0), normals = ViewItems<glm::vec3>(file, 1);
    std::vector<glm::vec3> interleaved;
    // Each vertex adds its position and then its normal, so 24 vertices give 48 vectors, or 1152
    // bytes.
    for (std::size_t i = 0; i < positions.size(); ++i) interleaved.insert(interleaved.end(), {positions[i], normals[i]});
    GltfFile mixed = file;
    // The chunk and the view list are emptied together, because the old views would point into
    // bytes that are gone. The accessors, mesh and nodes are kept and pointed at the new views
    // below.
    mixed.Bin.clear();
    mixed.Json["bufferViews"] = json::array();
    const int both = mixed.View(interleaved, 24);
    const int uvs = mixed.View(ViewItems<glm::vec2>(file, 2));
    const int indices = mixed.View(ViewItems<std::uint32_t>(file, 3));
    mixed.Json["accessors"][0]["bufferView"] = both;
    mixed.Json["accessors"][1]["bufferView"] = both;
    // The normal starts after the 12 bytes of the position within each 24-byte vertex.
    mixed.Json["accessors"][1]["byteOffset"] = 12;
    mixed.Json["accessors"][2]["bufferView"] = uvs;
    mixed.Json["accessors"][3]["bufferView"] = indices;
    // The codec's stride is the whole vertex, not one attribute: 24 bytes for the shared view.
    // Mode INDICES codes the list as a plain sequence, so unlike TRIANGLES it gives back each
    // index in its place.
    MeshoptCompress(mixed, {{both, "ATTRIBUTES", 24}, {uvs, "ATTRIBUTES", 8}, {indices, "INDICES", 4}});
    // The view has to keep its stride through compression. Two accessors share it, and without a
    // stride they would read their vectors as if packed 12 bytes apart, mixing positions with
    // normals.
    ASSERT_EQ(mixed.Json["bufferViews"][both]["byteStride"], 24);

    auto bundle = LoadMeshopt(mixed.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    // Compared index by index: no triangle may be turned here.
    ExpectSameMesh(*bundle->Assets()->Meshes[0], expected, /*turnedTriangles=*/false);
}

TEST(Meshopt, ExponentialPositionsDecodeThroughTheLoad) {
    GltfFile file = UnitBox();
    const auto positions = ViewItems<glm::vec3>(file, 0);
    std::vector<std::uint32_t> filtered(positions.size() * 3);
    // The arguments after the count are the stride, 12 bytes for three 32-bit words, and the 24
    // bits kept of each value. The positions are passed as one flat run of floats.
    meshopt_encodeFilterExp(filtered.data(), positions.size(), 12, 24, &positions[0].x);
    // A filtered word is as large as the float it replaces, so the 288 bytes fit exactly over the
    // old positions. This must come before the compression, which packs whatever the view holds at
    // that time.
    std::memcpy(file.Bin.data(), filtered.data(), filtered.size() * 4); // view 0 lies at the start
    // The filter is named so that the load undoes it after decoding; otherwise the filtered words
    // would be read as floats.
    MeshoptCompress(file, {{0, "ATTRIBUTES", 12, "EXPONENTIAL"}, {3, "TRIANGLES", 2}});
    std::string reason;
    auto bundle = LoadMeshopt(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    const Mesh& mesh = *bundle->Assets()->Meshes[0];
    ASSERT_EQ(mesh.Positions.size(), positions.size());
    // The filter rounds, so the positions are held to a small distance instead of being compared
    // for equality.
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_LT(glm::length(mesh.Positions[i] - positions[i]), 1e-6f) << "vertex " << i;
}

// Octahedral normals and quaternions are 8- and 16-bit integers once decoded (KHR_mesh_quantization's
// storage, which the mesh conversion does not read): checked in the rewritten package.
TEST(Meshopt, OctahedralAndQuaternionFiltersDecode) {
    // The encoders take four floats per element, so each normal carries a zero as its fourth.
    std::vector<float> units, quaternions;
    // The angles sweep widely, `a` from 0 to 23.31 and `b` from -3 to 3.93 radians, so the normals
    // point to all sides and both signs occur in each component.
    for (int i = 0; i < 64; ++i) {
        const float a = 0.37f * static_cast<float>(i), b = 0.11f * static_cast<float>(i) - 3.0f;
        const glm::vec3 n = glm::normalize(glm::vec3(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)));
        units.insert(units.end(), {n.x, n.y, n.z, 0.0f});
        // The constant 0.5 keeps the vector's length away from zero, where normalize would divide
        // by zero.
        const glm::vec4 q = glm::normalize(glm::vec4(std::cos(a), std::sin(b), 0.5f, std::sin(a + b)));
        quaternions.insert(quaternions.end(), {q.x, q.y, q.z, q.w});
    }
    const std::size_t count = 64;
    // Four components per element make the strides 4 bytes for the 8-bit normals and 8 for the
    // 16-bit normals and the quaternions.
    std::vector<std::int8_t> oct8(count * 4);
    std::vector<std::int16_t> oct16(count * 4), quat(count * 4);
    // The two numbers after the count are the stride in bytes and the bits of precision. The
    // quaternions keep 12 bits though they are stored in 16-bit integers.
    meshopt_encodeFilterOct(oct8.data(), count, 4, 8, units.data());
    meshopt_encodeFilterOct(oct16.data(), count, 8, 16, units.data());
    meshopt_encodeFilterQuat(quat.data(), count, 8, 12, quaternions.data());
    GltfFile file;
    const int v8 = file.View(oct8, 4), v16 = file.View(oct16, 8), vq = file.View(quat, 8);
    // 5120 and 5122 are glTF's signed byte and signed short. A normal is read as VEC3 from an
    // element of four components, so the fourth is only skipped by the stride.
    file.Accessor(v8, 5120, count, "VEC3");
    file.Accessor(v16, 5122, count, "VEC3");
    file.Accessor(vq, 5122, count, "VEC4");
    // No node or mesh uses the accessors, which is enough here because Rewritten runs the decoder
    // alone and no mesh is built.
    file.Json["scenes"] = json::array({{{"name", "Filters"}, {"nodes", json::array()}}});
    MeshoptCompress(
        file, {{v8, "ATTRIBUTES", 4, "OCTAHEDRAL"}, {v16, "ATTRIBUTES", 8, "OCTAHEDRAL"}, {vq, "ATTRIBUTES", 8, "QUATERNION"}});

    const GltfFile out = Rewritten(file);
    const auto d8 = ViewItems<std::int8_t>(out, v8);
    const auto d16 = ViewItems<std::int16_t>(out, v16);
    const auto dq = ViewItems<std::int16_t>(out, vq);
    // The loop below reads four components for each of the 64 elements, so a short view has to end
    // the test first.
    ASSERT_EQ(d8.size(), count * 4);
    ASSERT_EQ(d16.size(), count * 4);
    ASSERT_EQ(dq.size(), count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec3 n(units[i * 4], units[i * 4 + 1], units[i * 4 + 2]);
        // Signed normalized integers: 127 stands for 1.0 in 8 bits, and 32767 in 16 bits.
        const glm::vec3 n8 = glm::vec3(d8[i * 4], d8[i * 4 + 1], d8[i * 4 + 2]) / 127.0f;
        const glm::vec3 n16 = glm::vec3(d16[i * 4], d16[i * 4 + 1], d16[i * 4 + 2]) / 32767.0f;
        // One 8-bit step is 1/127, about 0.008, so this allows a little under four steps. The
        // 16-bit limit is thirty times tighter, which shows that the larger format really keeps
        // more precision.
        EXPECT_LT(glm::length(n8 - n), 0.03f) << "normal " << i;
        EXPECT_LT(glm::length(n16 - n), 0.001f) << "normal " << i;
        const glm::vec4 q(quaternions[i * 4], quaternions[i * 4 + 1], quaternions[i * 4 + 2], quaternions[i * 4 + 3]);
        const glm::vec4 dqv = glm::vec4(dq[i * 4], dq[i * 4 + 1], dq[i * 4 + 2], dq[i * 4 + 3]) / 32767.0f;
        EXPECT_GT(std::abs(glm::dot(q, dqv)), 0.999f) << "quaternion " << i; // q and -q are one rotation
    }
}

TEST(Meshopt, TheRewriteDropsTheFallbackBufferAndTheExtensionAndRenumbersBuffers) {
    // Texture coordinates stay uncompressed, in a data-URI buffer after the fallback buffer.
    GltfFile file = UnitBox();
    // Taken before the compression, while view 2 still points at plain bytes in the chunk.
    const auto uvs = ViewItems<std::uint8_t>(file, 2);
    // Leaves the chunk as buffer 0 and the fallback as buffer 1, so the buffer added next is
    // number 2.
    MeshoptCompress(file, {{0, "ATTRIBUTES", 12}, {1, "ATTRIBUTES", 12}, {3, "TRIANGLES", 2}});
    file.Json["buffers"].push_back({{"byteLength", uvs.size()}, {"uri", "data:application/octet-stream;base64," + Base64(uvs)}});
    // The view is replaced as a whole, so nothing of its old offset or buffer remains. It now
    // starts at byte 0 of the data-URI buffer.
    file.Json["bufferViews"][2] = {{"name", "uvs"}, {"buffer", 2}, {"byteLength", uvs.size()}};
    // A second extension in the list shows that only the meshopt entry is taken out and the list
    // itself stays.
    file.Json["extensionsUsed"].push_back("KHR_mesh_quantization");

    const GltfFile out = Rewritten(file);
    // Searching the whole text finds the name wherever it might linger: in a view, a buffer or one
    // of the extension lists.
    EXPECT_EQ(out.Json.dump().find("EXT_meshopt_compression"), std::string::npos) << out.Json.dump();
    EXPECT_EQ(out.Json["extensionsUsed"], json::array({"KHR_mesh_quantization"}));
    // The list held nothing else, so it goes away entirely instead of staying behind empty.
    EXPECT_FALSE(out.Json.contains("extensionsRequired"));
    // With the fallback gone, the data-URI buffer moves from 2 to 1, and view 2 must follow it.
    ASSERT_EQ(out.Json["buffers"].size(), 2u);
    EXPECT_FALSE(out.Json["buffers"][0].contains("uri"));
    EXPECT_EQ(out.Json["buffers"][0]["byteLength"].get<std::size_t>(), out.Bin.size());
    EXPECT_TRUE(out.Json["buffers"][1].contains("uri"));
    EXPECT_EQ(out.Json["bufferViews"][2]["buffer"], 1);
    for (int view : {0, 1, 3}) {
        SCOPED_TRACE(view);
        // Decoded views move into the chunk. Their offsets must be multiples of 4, as glTF wants
        // for accessors with 4-byte components such as these floats.
        EXPECT_EQ(out.Json["bufferViews"][view]["buffer"], 0);
        EXPECT_EQ(out.Json["bufferViews"][view]["byteOffset"].get<std::size_t>() % 4, 0u);
    }
    // Views keep their numbers through the rewrite, unlike buffers, so the accessors' references
    // to them still hold.
    EXPECT_EQ(ViewItems<glm::vec3>(out, 0), ViewItems<glm::vec3>(UnitBox(), 0));

    std::string reason;
    // This loads the compressed file itself, not the rewrite examined above, so the same mix of
    // views is also followed through to a mesh.
    auto bundle = LoadMeshopt(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    auto reference = LoadMeshopt(UnitBox().Glb(), reason);
    ASSERT_NE(reference, nullptr) << reason;
    ExpectSameMesh(*bundle->Assets()->Meshes[0], *reference->Assets()->Meshes[0], /*turnedTriangles=*/true);
}

TEST(Meshopt, PackagesWithoutCompressedViewsAreLeftAlone) {
    // One budget serves all three calls, so the check of Used() below shows that none of them
    // charged anything.
    DecodeBudget budget(0);
    EXPECT_FALSE(DecodeMeshoptViews(UnitBox().Glb(), budget, "box"));
    GltfFile mentioned = UnitBox();
    // The extension's name appears in the JSON, but only as a node's name. Finding it in the text
    // is therefore not enough to rewrite the package.
    mentioned.Json["nodes"][0]["name"] = "EXT_meshopt_compression";
    EXPECT_FALSE(DecodeMeshoptViews(mentioned.Glb(), budget, "box"));
    // The magic and version 2 and then nothing: shorter than the 12-byte header. The decoder gives
    // nothing back instead of reading on or throwing.
    const std::vector<std::uint8_t> notAPackage = {'g', 'l', 'T', 'F', 2, 0, 0, 0};
    EXPECT_FALSE(DecodeMeshoptViews(notAPackage, budget, "box"));
    EXPECT_EQ(budget.Used(), 0u);

    // Named as required but compressing nothing: the package still loads.
    GltfFile listed = UnitBox();
    listed.Json["extensionsUsed"] = {"EXT_meshopt_compression"};
    listed.Json["extensionsRequired"] = {"EXT_meshopt_compression"};
    std::string reason;
    EXPECT_NE(LoadMeshopt(listed.Glb(), reason), nullptr) << reason;
}

TEST(Meshopt, BrokenCompressedViewsAreRefusedNamingTheViewAndThePackage) {
    GltfFile good = UnitBox();
    MeshoptCompressBox(good);
    {
        std::string reason;
        // The unbroken package must load, or the refusals below would prove nothing about the
        // field each case breaks.
        ASSERT_NE(LoadMeshopt(good.Glb(), reason), nullptr) << reason;
    }
    // A copy of the extension as it was before any case changed it; the expected messages take
    // their numbers from it.
    const json positions = good.Json["bufferViews"][0]["extensions"]["EXT_meshopt_compression"];
    const std::size_t binSize = good.Bin.size();
    const std::string bin = std::to_string(binSize);
    // The return type is spelled out because a plain lambda would return a copy, and the edits
    // would be lost. Assigning to a key that is not there adds it.
    auto ext = [](GltfFile& f, int view) -> json& {
        return f.Json["bufferViews"][view]["extensions"]["EXT_meshopt_compression"];
    };

    // Break changes a copy of the good file. Reason is the whole message expected, unless it ends
    // in "error ", in which case only the start is compared.
    struct Case {
        const char* Label;
        std::function<void(GltfFile&)> Break;
        std::string Reason;
    };
    // Each prefix gives the package by its scene's name, then the view by number and by name, so a
    // case also checks that the right view is blamed.
    const std::string p = "invalid package \"Crate\": buffer view 0 \"positions\": ";
    const std::string n = "invalid package \"Crate\": buffer view 1 \"normals\": ";
    const std::string i = "invalid package \"Crate\": buffer view 3 \"indices\": ";
    // The overflow case matters because 2^62 times 12 is 3 times 2^64, which wraps to 0 in 64
    // bits: an unchecked product would look like an empty view. The octahedral and quaternion
    // cases need only name the filter, as the normals' stride of 12 fits neither. A count of 35
    // makes 11 triangles with two indices left over.
    const Case cases[] = {
        {"compressed buffer out of range", [&](GltfFile& f) { ext(f, 0)["buffer"] = 7; },
         p + "EXT_meshopt_compression: buffer 7 does not exist"},
        {"view's buffer out of range", [&](GltfFile& f) { f.Json["bufferViews"][1]["buffer"] = 9; },
         n + "buffer 9 does not exist"},
        {"compressed data in the fallback buffer", [&](GltfFile& f) { ext(f, 0)["buffer"] = 1; },
         p + "the compressed data is in buffer 1, not in the binary chunk (buffer 0)"},
        {"compressed data past the binary chunk", [&](GltfFile& f) { ext(f, 0)["byteOffset"] = binSize - 4; },
         p + "the compressed data (" + positions["byteLength"].dump() + " bytes from byte " + std::to_string(binSize - 4) +
             ") runs past buffer 0 (" + bin + " bytes)"},
        {"count times stride overflows", [&](GltfFile& f) { ext(f, 0)["count"] = 1ull << 62; },
         p + "count 4611686018427387904 times byteStride 12: decoded, the package would be larger than 4 GiB"},
        {"stride not allowed for attributes", [&](GltfFile& f) { ext(f, 0)["byteStride"] = 6; },
         p + "byteStride 6 is not allowed in mode ATTRIBUTES (a multiple of 4, at most 256)"},
        {"stride too long for attributes", [&](GltfFile& f) { ext(f, 0)["byteStride"] = 260; },
         p + "byteStride 260 is not allowed in mode ATTRIBUTES (a multiple of 4, at most 256)"},
        {"stride not allowed for triangles", [&](GltfFile& f) { ext(f, 3)["byteStride"] = 3; },
         i + "byteStride 3 is not allowed in mode TRIANGLES (2 or 4)"},
        {"stride not allowed for indices",
         [&](GltfFile& f) {
             // Both fields change, so that the stride is judged by the rule for INDICES. With the
             // mode left alone the message would name TRIANGLES.
             ext(f, 3)["mode"] = "INDICES";
             ext(f, 3)["byteStride"] = 8;
         },
         i + "byteStride 8 is not allowed in mode INDICES (2 or 4)"},
        {"unknown mode", [&](GltfFile& f) { ext(f, 3)["mode"] = "STRIPS"; },
         i + "EXT_meshopt_compression: mode \"STRIPS\" is not one of ATTRIBUTES, TRIANGLES, INDICES"},
        {"unknown filter", [&](GltfFile& f) { ext(f, 1)["filter"] = "ZIGZAG"; },
         n + "EXT_meshopt_compression: filter \"ZIGZAG\" is not one of NONE, OCTAHEDRAL, QUATERNION, EXPONENTIAL"},
        {"filter on indices", [&](GltfFile& f) { ext(f, 3)["filter"] = "OCTAHEDRAL"; },
         i + "filter OCTAHEDRAL is not allowed in mode TRIANGLES"},
        {"octahedral stride", [&](GltfFile& f) { ext(f, 1)["filter"] = "OCTAHEDRAL"; },
         n + "byteStride 12 is not allowed with filter OCTAHEDRAL (4 or 8)"},
        {"quaternion stride", [&](GltfFile& f) { ext(f, 1)["filter"] = "QUATERNION"; },
         n + "byteStride 12 is not allowed with filter QUATERNION (8)"},
        {"triangles not whole", [&](GltfFile& f) { ext(f, 3)["count"] = 35; },
         i + "count 35 in mode TRIANGLES is not a whole number of triangles"},
        {"no elements", [&](GltfFile& f) { ext(f, 0)["count"] = 0; },
         p + "count 0: a compressed view holds at least one element"},
        {"count missing", [&](GltfFile& f) { ext(f, 0).erase("count"); }, p + "EXT_meshopt_compression: \"count\" is missing"},
        {"negative offset", [&](GltfFile& f) { ext(f, 0)["byteOffset"] = -4; },
         p + "EXT_meshopt_compression: \"byteOffset\" is not a whole number"},
        {"mode missing", [&](GltfFile& f) { ext(f, 0).erase("mode"); }, p + "EXT_meshopt_compression: \"mode\" is missing"},
        {"extension not an object", [&](GltfFile& f) { ext(f, 0) = 5; }, p + "EXT_meshopt_compression is not an object"},
        {"view's stride differs", [&](GltfFile& f) { f.Json["bufferViews"][0]["byteStride"] = 16; },
         p + "its byteStride 16 differs from the EXT_meshopt_compression byteStride 12"},
        {"view's length differs", [&](GltfFile& f) { f.Json["bufferViews"][0]["byteLength"] = 100; },
         p + "its byteLength 100 is not count times byteStride (24 x 12 = 288)"},
        {"data that does not decode", [&](GltfFile& f) { f.Bin[positions["byteOffset"].get<std::size_t>()] = 0x42; },
         p + "the EXT_meshopt_compression data does not decode (meshoptimizer error "},
        {"data cut short", [&](GltfFile& f) { ext(f, 0)["byteLength"] = positions["byteLength"].get<std::size_t>() - 8; },
         p + "the EXT_meshopt_compression data does not decode (meshoptimizer error "},
        {"a plain view in the fallback buffer", [&](GltfFile& f) { f.Json["bufferViews"][2].erase("extensions"); },
         "invalid package \"Crate\": buffer view 2 \"uvs\": buffer 1 holds no data (it has no uri and is not the binary chunk)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        // Every case starts from the good file again, so breaks do not add up and each message
        // belongs to one cause.
        GltfFile broken = good;
        c.Break(broken);
        std::string reason;
        EXPECT_EQ(LoadMeshopt(broken.Glb(), reason), nullptr);
        // meshoptimizer's error code ends the decoder's messages.
        if (c.Reason.ends_with("error "))
            EXPECT_THAT(reason, ::testing::StartsWith(c.Reason)) << "then a code and \")\"";
        else
            EXPECT_EQ(reason, c.Reason);
    }

    // 50 million positions from a few hundred bytes: refused before anything is allocated.
    GltfFile huge = good;
    // 50,000,000 times 12 is 600,000,000, and the view's byteLength is set to match. Otherwise the
    // length check could refuse the package before the budget is asked. The size is also well
    // under the 4 GiB limit, so that is not the reason either.
    ext(huge, 0)["count"] = 50'000'000;
    huge.Json["bufferViews"][0]["byteLength"] = 600'000'000;
    std::string reason;
    EXPECT_EQ(LoadMeshopt(huge.Glb(), reason), nullptr);
    // Only the start of the message is fixed here; the limit it goes on to give is not part of the
    // test.
    EXPECT_THAT(reason, HasSubstr(p + "the package would decode to more than"));

    // An unnamed package is named by its file, as in every other message.
    GltfFile unnamed = good;
    // With no scene name to use, the package is named after the path without its folder and
    // extension: "models/Lamp.glb" gives "Lamp". The bad stride set next only serves to bring out
    // a message.
    unnamed.Json["scenes"][0].erase("name");
    ext(unnamed, 0)["byteStride"] = 6;
    EXPECT_EQ(LoadMeshopt(unnamed.Glb(), reason, "models/Lamp.glb"), nullptr);
    EXPECT_THAT(reason, HasSubstr("invalid package \"Lamp\": buffer view 0 \"positions\": byteStride 6"));
}

// `package build` keeps a compressed model as it is: a .gltf whose compressed data is in a .bin
// after another buffer comes out as one .glb whose views still decode to the box.
TEST(Meshopt, PackagingAModelKeepsItsCompressedViews) {
    std::string reason;
    auto reference = LoadMeshopt(UnitBox().Glb(), reason);
    ASSERT_NE(reference, nullptr) << reason;
    GltfFile file = UnitBox();
    MeshoptCompressBox(file);
    json gltf = file.Json;
    // Naming a file turns the chunk into an outside buffer, which the packager has to ask
    // readBeside for.
    gltf["buffers"][0]["uri"] = "box.bin";
    // A first buffer moves the compressed data within the package's one chunk.
    gltf["buffers"].insert(gltf["buffers"].begin(),
                           json::object({{"uri", "data:application/octet-stream;base64,AAAAAAAAAAA="}, {"byteLength", 8}}));
    // The inserted buffer shifts the others by one: the compressed data goes from buffer 0 to 1
    // and the fallback from 1 to 2. Each reference has to move along, both in the view and inside
    // its extension. The loop variable is a reference so that the edits reach the JSON.
    for (json& view : gltf["bufferViews"]) {
        view["buffer"] = view["buffer"].get<int>() + 1;
        if (view.contains("extensions")) view["extensions"]["EXT_meshopt_compression"]["buffer"] = 1;
    }
    // Kept in a variable because the span passed below only points at these characters.
    const std::string text = gltf.dump();
    // Serves the one file the model names. A request for any other path throws, which fails the
    // test.
    const auto readBeside = [&](const std::string& path) {
        if (path != "box.bin") throw std::runtime_error("no file " + path);
        return file.Bin;
    };
    const std::vector<std::uint8_t> package =
        PackageModel(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "Box.gltf", readBeside, nullptr);
    const GltfFile packaged = Split(package);
    // The two buffers with data are joined into the chunk, so the fallback falls back from 2 to 1
    // and the compressed data from 1 to 0.
    ASSERT_EQ(packaged.Json["buffers"].size(), 2u); // the chunk and the fallback
    EXPECT_TRUE(packaged.Json["buffers"][1]["extensions"]["EXT_meshopt_compression"]["fallback"].get<bool>());
    EXPECT_EQ(packaged.Json["bufferViews"][0]["buffer"], 1);
    EXPECT_EQ(packaged.Json["bufferViews"][0]["extensions"]["EXT_meshopt_compression"]["buffer"], 0);
    // The numbers above do not show whether the data's offset was moved past the 8 bytes now in
    // front of it. Loading does: with a stale offset the views would not decode to the box.
    auto bundle = LoadMeshopt(package, reason);
    ASSERT_NE(bundle, nullptr) << reason;
    ExpectSameMesh(*bundle->Assets()->Meshes[0], *reference->Assets()->Meshes[0], /*turnedTriangles=*/true);

    // Compressed data that claims to lie in the fallback buffer has nowhere to come from.
    gltf["bufferViews"][0]["extensions"]["EXT_meshopt_compression"]["buffer"] = 2;
    // Buffer 2 is the fallback in this JSON. The packager reports such a model by throwing, not
    // through a reason string as the load does.
    const std::string broken = gltf.dump();
    EXPECT_THAT(
        [&] {
            PackageModel(std::span(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size()), "Box.gltf", readBeside,
                         nullptr);
        },
        ::testing::ThrowsMessage<PackageDescriptionError>(
            HasSubstr("bufferViews[0]: its compressed data lies in a fallback buffer")));
}

// The program itself reads a compressed package: `package inspect` lists its mesh.
TEST(Meshopt, TheViewerInspectsACompressedPackage) {
    GltfFile file = UnitBox();
    MeshoptCompressBox(file);
    const std::vector<std::uint8_t> glb = file.Glb();
    // The process id keeps test runs going on at the same time from writing to each other's file.
    const auto path = std::filesystem::temp_directory_path() / ("orvanto_meshopt_" + std::to_string(::getpid()) + ".glb");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the viewer opens it; a named stream would have to be closed first.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(glb.data()), static_cast<std::streamsize>(glb.size()));
    const TestSupport::ViewerOutcome inspected = TestSupport::RunViewer("package inspect " + path.string());
    // The outcome is already held in `inspected`, so the file can go before the checks, whatever
    // they find.
    std::filesystem::remove(path);
    EXPECT_EQ(inspected.Status, 0) << inspected.Output;
    EXPECT_THAT(inspected.Output, HasSubstr("Cube  mesh Cube"));
}
