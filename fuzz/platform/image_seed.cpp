// Writes the package fuzzer's image and Draco seeds through the tests' writer
// (tests/platform/bundle/gltf_writer.h): a textured triangle with a PNG, one with a progressive-
// looking JPEG of several scans (stb writes baseline; its scan is repeated), one with a WebP,
// and a Draco-compressed triangle pair in both of Draco's encodings. Small, so that the fuzzer
// mutates headers and chunk structure rather than pixels.
// Usage: image_seed_writer OUT_FOLDER

#include "gltf_writer.h"

#include <draco/compression/encode.h>
#include <draco/mesh/triangle_soup_mesh_builder.h>
#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace BundleTest;
using nlohmann::json;

// Tightly packed RGB rows, top row first, so 8 by 8 gives 192 bytes and a row stride of 8 * 3,
// which the encoders in main are told. Red grows with x and green with y; at the size used the
// largest value is 7 * 30 = 210, while from a side of 10 on the cast would wrap (9 * 30 = 270
// becomes 14).
std::vector<std::uint8_t> Pixels(int w, int h) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 30), 200});
    return rgb;
}

// Write callback for stb. It appends because stb may hand over one image in several pieces;
// `context` is the vector passed next to the callback.
void Sink(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

// `mime` is stored as given, so the caller has to match it to the bytes of `image`.
GltfFile Textured(const std::vector<std::uint8_t>& image, const char* mime) {
    GltfFile file;
    // Three corners in drawing order, so the primitive needs no indices; each texture coordinate
    // equals the x and y of its corner.
    std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0}, uv = {0, 0, 1, 0, 0, 1};
    const int pos = file.Accessor(file.View(tri), k_Float, 3, "VEC3");
    const int tex = file.Accessor(file.View(uv), k_Float, 3, "VEC2");
    file.Json["images"] = json::array({{{"bufferView", file.View(image)}, {"mimeType", mime}}});
    // Each list holds one element, so the chain from primitive to material to texture to image is
    // index 0 at every step.
    file.Json["textures"] = json::array({{{"source", 0}}});
    file.Json["materials"] = json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
    file.Json["meshes"] = json::array(
        {{{"primitives", json::array({{{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", tex}}}, {"material", 0}}})}}});
    file.Json["nodes"] = json::array({{{"name", "T"}, {"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"name", "seed"}, {"nodes", {0}}}});
    return file;
}

GltfFile Draco(draco::MeshEncoderMethod method) {
    draco::TriangleSoupMeshBuilder builder;
    // Two faces are announced here, and each attribute is then set for faces 0 and 1.
    builder.Start(2);
    const int pos = builder.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
    const int uv = builder.AddAttribute(draco::GeometryAttribute::TEX_COORD, 2, draco::DT_FLOAT32);
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const float t[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    builder.SetAttributeValuesForFace(pos, draco::FaceIndex(0), p[0], p[1], p[2]);
    // Shares the edge p[1] to p[2] with face 0 and keeps its counter-clockwise winding, so the two
    // triangles form a unit square.
    builder.SetAttributeValuesForFace(pos, draco::FaceIndex(1), p[1], p[3], p[2]);
    builder.SetAttributeValuesForFace(uv, draco::FaceIndex(0), t[0], t[1], t[2]);
    builder.SetAttributeValuesForFace(uv, draco::FaceIndex(1), t[1], t[3], t[2]);
    // Finalize merges equal corners: the six given become four points, which is why the vertex
    // count below is read from the mesh.
    auto mesh = builder.Finalize();
    draco::Encoder encoder;
    encoder.SetEncodingMethod(method);
    // Only positions are quantised: 11 bits give 2047 steps along the unit edge.
    encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, 11);
    draco::EncoderBuffer encoded;
    if (!encoder.EncodeMeshToBuffer(*mesh, &encoded).ok()) return {};
    GltfFile file;
    const int view = file.View(encoded.data(), encoded.size());
    const auto points = mesh->num_points();
    // These accessors name no buffer view, as their data comes out of the Draco stream; they
    // declare type and count only. The 6 indices are two faces of three corners.
    file.Json["accessors"] = json::array({{{"componentType", k_Float}, {"count", points}, {"type", "VEC3"}},
                                          {{"componentType", k_Float}, {"count", points}, {"type", "VEC2"}},
                                          {{"componentType", k_UShort}, {"count", 6}, {"type", "SCALAR"}}});
    // The extension refers to attributes by Draco's unique id, not by accessor index, so the ids
    // are taken from the mesh.
    json ids = {{"POSITION", mesh->attribute(pos)->unique_id()}, {"TEXCOORD_0", mesh->attribute(uv)->unique_id()}};
    file.Json["meshes"] = json::array(
        {{{"primitives",
           json::array({{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}},
                         {"indices", 2},
                         {"extensions", {{"KHR_draco_mesh_compression", {{"bufferView", view}, {"attributes", ids}}}}}}})}}});
    file.Json["nodes"] = json::array({{{"name", "D"}, {"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"name", "seed"}, {"nodes", {0}}}});
    file.Json["extensionsUsed"] = {"KHR_draco_mesh_compression"};
    // Required as well as used, because there is no uncompressed copy for a loader without Draco
    // to fall back on.
    file.Json["extensionsRequired"] = {"KHR_draco_mesh_compression"};
    return file;
}

// The folder must exist already: ofstream creates the file but no directories, and a failed open
// makes the result false.
bool Write(const std::string& path, const GltfFile& file) {
    const std::vector<std::uint8_t> bytes = file.Glb();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: image_seed_writer OUT_FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<std::uint8_t> rgb = Pixels(8, 8);
    std::vector<std::uint8_t> png, jpeg;
    stbi_write_png_to_func(Sink, &png, 8, 8, 3, rgb.data(), 8 * 3);
    stbi_write_jpg_to_func(Sink, &jpeg, 8, 8, 3, rgb.data(), 90);
    // The JPEG's scan three times over: the shape of a progressive file to the marker walk.
    std::size_t sos = 0;
    // Starts after the two-byte start marker and keeps the last FF DA. Inside the compressed data
    // an FF byte is followed by a stuffed 00, so the last match is the real scan header even if a
    // table happened to hold the same pair.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
    std::vector<std::uint8_t> scans(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(sos));
    // Each copy runs from the scan header up to, but not including, the two-byte end marker, which
    // is added once after the loop. With the scan at 600 in a file of 700 bytes, the result has
    // 600 + 3 * 98 + 2 = 896.
    for (int k = 0; k < 3; ++k) scans.insert(scans.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(sos), jpeg.end() - 2);
    scans.insert(scans.end(), {0xFF, 0xD9});
    std::uint8_t* webpBytes = nullptr;
    const std::size_t webpSize = WebPEncodeRGB(rgb.data(), 8, 8, 8 * 3, 80, &webpBytes);
    // Copied first, because the encoder's buffer is released with WebPFree on the next line.
    const std::vector<std::uint8_t> webp(webpBytes, webpBytes + webpSize);
    WebPFree(webpBytes);
    // The chain stops at the first file that fails; those written before it stay in the folder.
    const bool ok = Write(dir + "/image_png.glb", Textured(png, "image/png")) &&
                    Write(dir + "/image_jpeg.glb", Textured(jpeg, "image/jpeg")) &&
                    Write(dir + "/image_jpeg_scans.glb", Textured(scans, "image/jpeg")) &&
                    Write(dir + "/image_webp.glb", Textured(webp, "image/webp")) &&
                    Write(dir + "/draco_edgebreaker.glb", Draco(draco::MESH_EDGEBREAKER_ENCODING)) &&
                    Write(dir + "/draco_sequential.glb", Draco(draco::MESH_SEQUENTIAL_ENCODING));
    if (!ok) {
        std::fprintf(stderr, "image_seed_writer: cannot write the seeds\n");
        return 1;
    }
    return 0;
}
