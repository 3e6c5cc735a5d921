// Packages in the shapes other tools export: textures, unnamed scenes and nodes, extensions,
// compressed meshes, and the limits that keep memory bounded by the input.

#include "platform/bundle/asset_bundle.h"

#include "gltf_writer.h"
#include "platform/log/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#ifdef ORVANTO_HAS_DRACO
#include <draco/compression/encode.h>
#include <draco/mesh/triangle_soup_mesh_builder.h>
#endif

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <limits>

#include <sys/resource.h>

using namespace Platform;
using namespace BundleTest;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Encodes a picture whose pixels tell their place: red is 60 times the column, green 60 times the
// row, blue a constant 200. Bytes wrap from the sixth column or row on (5 * 60 = 300 is stored as
// 44), so compare red and green only in small images.
std::vector<std::uint8_t> Encoded(bool jpeg, int w, int h) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 60), static_cast<std::uint8_t>(y * 60), 200});
    std::vector<std::uint8_t> out;
    // stb may deliver the file in several pieces, so the sink appends. It captures nothing,
    // because stb takes a plain function pointer; the output vector arrives through the context
    // argument instead.
    auto sink = [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(context);
        o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    if (jpeg)
        stbi_write_jpg_to_func(sink, &out, w, h, 3, rgb.data(), 95);
    else
        stbi_write_png_to_func(sink, &out, w, h, 3, rgb.data(), w * 3);
    return out;
}

// A unit box as exporters write it: positions, normals and texture coordinates, 16-bit indices.
struct BoxFile : GltfFile {
    // Builds a complete package that loads as it stands; tests then change Json or the image
    // before calling Glb(). A corner has a different normal on each face it touches, so vertices
    // are not shared between faces: 6 faces of 4 give 24 vertices, and two triangles a face give
    // 36 indices.
    BoxFile() {
        std::vector<glm::vec3> positions, normals;
        std::vector<glm::vec2> uvs;
        std::vector<std::uint16_t> indices;
        for (int face = 0; face < 6; ++face) {
            // Faces come in pairs along one axis, positive side first: face 0 is +x, face 1 is -x,
            // face 5 is -z.
            const int axis = face / 2;
            const float sign = face % 2 ? -1.0f : 1.0f;
            glm::vec3 n(0.0f);
            n[axis] = sign;
            glm::vec3 u(0.0f), v(0.0f);
            // The two axes after the normal's, wrapping round, span the face. For face 0, u is (0,
            // 0.5, 0) and v is (0, 0, 0.5), so its first corner c - u - v is (0.5, -0.5, -0.5).
            u[(axis + 1) % 3] = 0.5f;
            v[(axis + 2) % 3] = 0.5f;
            // Must be taken before the four corners are added, as it is the index of the first of
            // them. Face 2 starts at 8 and gets the indices 8, 9, 10, 8, 10, 11.
            const auto base = static_cast<std::uint16_t>(positions.size());
            const glm::vec3 c = n * 0.5f;
            for (auto [p, t] : {std::pair{c - u - v, glm::vec2(0, 1)},
                                {c + u - v, glm::vec2(1, 1)},
                                {c + u + v, glm::vec2(1, 0)},
                                {c - u + v, glm::vec2(0, 0)}}) {
                positions.push_back(p);
                normals.push_back(n);
                uvs.push_back(t);
            }
            for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
        }
        // Kept so that a test can compare the loaded mesh with exactly what was written.
        Positions = positions;
        const int pos = Accessor(View(positions), k_Float, positions.size(), "VEC3");
        // glTF requires min and max on a POSITION accessor; the other attributes can go without.
        Json["accessors"][pos]["min"] = {-0.5, -0.5, -0.5};
        Json["accessors"][pos]["max"] = {0.5, 0.5, 0.5};
        const int nor = Accessor(View(normals), k_Float, normals.size(), "VEC3");
        const int uv = Accessor(View(uvs), k_Float, uvs.size(), "VEC2");
        const int idx = Accessor(View(indices), k_UShort, indices.size(), "SCALAR");
        Json["meshes"] =
            json::array({{{"name", "Cube"},
                          {"primitives", json::array({{{"attributes", {{"POSITION", pos}, {"NORMAL", nor}, {"TEXCOORD_0", uv}}},
                                                       {"indices", idx},
                                                       {"material", 0}}})}}});
        // Everything hangs together by index: the primitive names material 0, that names texture
        // 0, and the texture names sampler 0 and image 0. Reordering one list means changing the
        // index that points into it.
        Json["materials"] = json::array({{{"name", "Wood"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
        // The four settings all differ, so a loader that swapped two of them would be noticed. The
        // first test below reads them back as nearest, linear, clamp to edge and mirrored repeat.
        Json["samplers"] = json::array({{{"magFilter", 9728}, {"minFilter", 9729}, {"wrapS", 33071}, {"wrapT", 33648}}});
        Json["textures"] = json::array({{{"sampler", 0}, {"source", 0}}});
        Json["nodes"] = json::array({{{"name", "Cube"}, {"mesh", 0}}});
        Json["scenes"] = json::array({{{"name", "Crate"}, {"nodes", {0}}}});
        Json["scene"] = 0;
        ImageInBin(Encoded(false, 2, 2), "image/png");
    }
    // Replaces the whole image list instead of adding to it, so texture source 0 refers to the
    // bytes given last. That is how a test overrides the picture set by the constructor.
    void ImageInBin(const std::vector<std::uint8_t>& bytes, const char* mime) {
        Json["images"] = json::array({{{"name", "wood"}, {"bufferView", View(bytes)}, {"mimeType", mime}}});
    }
    // Unlike the image in the binary chunk, this one has no name and no buffer view; its bytes
    // travel inside the JSON as base64.
    void ImageAsDataUri(const std::vector<std::uint8_t>& bytes, const char* mime) {
        Json["images"] = json::array({{{"uri", std::string("data:") + mime + ";base64," + Base64(bytes)}}});
    }
    std::vector<glm::vec3> Positions;
};

// A null result means the package was refused, and the cause is then in `reason`. The file path
// matters only to tests of naming; by default it is empty.
std::shared_ptr<AssetBundle> Load(const std::vector<std::uint8_t>& bytes, std::string& reason, const std::string& file = {}) {
    return AssetBundle::LoadFromMemory(bytes, &reason, file);
}

} // namespace

TEST(GltfSources, TexturedBoxWithPngInTheBinaryChunkKeepsTextureSamplerAndUvs) {
    BoxFile file;
    file.ImageInBin(Encoded(false, 4, 2), "image/png");
    std::string reason;
    auto bundle = Load(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    const auto& assets = *bundle->Assets();
    ASSERT_EQ(assets.Textures.size(), 1u);
    const Texture& texture = *assets.Textures[0];
    EXPECT_EQ(texture.Name, "wood");
    EXPECT_EQ(texture.Width, 4);
    EXPECT_EQ(texture.Height, 2);
    // The source has three channels but the loaded texture has four bytes a pixel: 4 * 2 * 4 = 32.
    ASSERT_EQ(texture.Pixels->size(), 4u * 2u * 4u);
    // Pixel (3, 1): red 180, green 60, blue 200, opaque.
    const std::size_t at = (1 * 4 + 3) * 4;
    // The offset is (1 * 4 + 3) * 4 = 28, the last pixel of the image, so a wrong row length or a
    // flipped picture would show. The bytes are copied to ints so that a failure prints numbers,
    // not characters.
    EXPECT_THAT(std::vector<int>(texture.Pixels->begin() + at, texture.Pixels->begin() + at + 4), ElementsAre(180, 60, 200, 255));
    EXPECT_EQ(texture.MagFilter, TextureFilter::Nearest);
    EXPECT_EQ(texture.MinFilter, TextureFilter::Linear);
    EXPECT_EQ(texture.WrapS, TextureWrap::ClampToEdge);
    EXPECT_EQ(texture.WrapT, TextureWrap::MirroredRepeat);
    ASSERT_EQ(assets.Materials.size(), 1u);
    // Compares pointers: the material must refer to the very object in the texture list, not to an
    // equal copy.
    EXPECT_EQ(assets.Materials[0]->BaseColorTexture, assets.Textures[0]);
    const Mesh& mesh = *assets.Meshes[0];
    EXPECT_EQ(mesh.Positions, file.Positions);
    ASSERT_EQ(mesh.TexCoords.size(), 24u);
    // Vertex 2 is the c + u + v corner of the first face, written with (1, 0). Getting it back
    // unchanged shows that the loader does not flip the v coordinate.
    EXPECT_EQ(mesh.TexCoords[2], glm::vec2(1, 0));
    EXPECT_EQ(mesh.Indices.size(), 36u); // widened from 16 bits

    // The texture goes with the package, as materials do.
    std::weak_ptr<const Texture> kept = assets.Textures[0];
    // The weak pointer taken above does not keep the texture alive, so it can tell whether
    // anything else still does. After this call `texture` refers to a destroyed object, which is
    // why the checks ask the bundle again.
    bundle->Unload(true);
    EXPECT_TRUE(bundle->Assets()->Textures.empty());
    EXPECT_TRUE(bundle->Assets()->Materials.empty());
    EXPECT_TRUE(kept.expired());
}

TEST(GltfSources, JpegAsADataUriDecodes) {
    BoxFile file;
    // At 8 x 8 red and green wrap past 255, leaving sharp steps that JPEG blurs. Blue is flat, so
    // it is the channel compared below: offset 2, then every fourth byte.
    file.ImageAsDataUri(Encoded(true, 8, 8), "image/jpeg");
    std::string reason;
    auto bundle = Load(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    const Texture& texture = *bundle->Assets()->Textures[0];
    EXPECT_EQ(texture.Width, 8);
    EXPECT_EQ(texture.Height, 8);
    // JPEG is lossy: the blue channel of every pixel stays near 200.
    for (std::size_t i = 2; i < texture.Pixels->size(); i += 4) EXPECT_NEAR((*texture.Pixels)[i], 200, 12);
}

TEST(GltfSources, BadImagesAreErrorsNamingTheImageAndThePackage) {
    struct Case {
        const char* Label;
        std::vector<std::uint8_t> Bytes;
        // Matched as a part of the reason. The truncated case ends after the image's name, which
        // leaves the decoder free to word its own error.
        const char* Expected;
    };
    std::vector<std::uint8_t> truncated = Encoded(false, 4, 4);
    // A PNG's signature and header chunk take 33 bytes, so 40 keep the type and size readable and
    // cut the file off in what follows.
    truncated.resize(40);
    // A 70-byte PNG whose header claims 16000 x 16000 pixels (1 GB decoded).
    std::vector<std::uint8_t> huge = Encoded(false, 1, 1);
    // PNG stores the width at byte 16 and the height at byte 20, high byte first, and 0x3E80 is
    // 16000. The header's checksum is left as it was, so this case also needs the size to be
    // reported ahead of any checksum error.
    for (int at : {16, 20}) {
        huge[at] = 0;
        huge[at + 1] = 0;
        huge[at + 2] = 0x3E;
        huge[at + 3] = 0x80;
    }
    const Case cases[] = {
        {"not an image",
         {'G', 'I', 'F', '8', '9', 'a', 0, 0},
         "invalid package \"Crate\": image 0 \"wood\": not a PNG, JPEG or WebP image"},
        {"truncated", truncated, "invalid package \"Crate\": image 0 \"wood\": "},
        {"too large", huge, "image 0 \"wood\": the image is too large: 16000 x 16000 pixels"},
    };
    for (const Case& c : cases) {
        BoxFile file;
        // The declared type is PNG even for the GIF bytes, so that refusal has to come from
        // looking at the data itself.
        file.ImageInBin(c.Bytes, "image/png");
        std::string reason;
        EXPECT_EQ(Load(file.Glb(), reason), nullptr) << c.Label;
        EXPECT_THAT(reason, HasSubstr(c.Expected)) << c.Label;
    }
}

TEST(GltfSources, UnnamedSceneAndNodesTakeTheFileNameAndStableNames) {
    GltfFile file;
    std::vector<glm::vec3> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int pos = file.Accessor(file.View(tri), k_Float, 3, "VEC3");
    file.Json["meshes"] = json::array({{{"primitives", json::array({{{"attributes", {{"POSITION", pos}}}}})}}});
    // Node 0 is a group with children 1 and 2, and node 3 stands alone. Only node 2 has a name;
    // the others are to be called after their index in this list, which does not depend on where
    // they hang in the tree.
    file.Json["nodes"] = json::array({{{"children", {1, 2}}}, {{"mesh", 0}}, {{"name", "Lid"}}, {{"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"nodes", {0, 3}}}});
    std::string reason;
    auto bundle = Load(file.Glb(), reason, "/models/Engine Block.glb");
    ASSERT_NE(bundle, nullptr) << reason;
    // The name is the path without its folder and extension; the space stays.
    EXPECT_EQ(bundle->Name(), "Engine Block");
    // Only the scene's roots are listed. The children, and the whole scene that can be loaded
    // under the package's name below, are not.
    EXPECT_THAT(bundle->AssetNames(), ElementsAre("node 0", "node 3"));
    auto root = bundle->LoadAsset("node 0");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Root.Children.size(), 2u);
    EXPECT_EQ(root->Root.Children[0].Name, "node 1");
    EXPECT_EQ(root->Root.Children[1].Name, "Lid");
    // The whole scene is an asset under the package's name: both roots under one node.
    auto whole = bundle->LoadAsset("Engine Block");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->Root.Name, "Engine Block");
    ASSERT_EQ(whole->Root.Children.size(), 2u);
    EXPECT_EQ(whole->Root.Children[1].Name, "node 3");
    EXPECT_EQ(whole->Root.Children[1].MeshIndex, 0);
    // Without a file name the package stays unnamed, as before.
    EXPECT_EQ(Load(file.Glb(), reason)->Name(), "");
}

TEST(GltfSources, ExtensionsAndVersionsThatCannotBeReadAreRefusedByName) {
    BoxFile required;
    // Neither extension can be read, yet the message must name only the required one: being listed
    // as used is no ground for refusal.
    required.Json["extensionsUsed"] = {"KHR_materials_pbrSpecularGlossiness", "EXT_fancy_meshes"};
    required.Json["extensionsRequired"] = {"EXT_fancy_meshes"};
    std::string reason;
    EXPECT_EQ(Load(required.Glb(), reason), nullptr);
    EXPECT_EQ(reason, "invalid package \"Crate\": it requires the extension \"EXT_fancy_meshes\", which this viewer cannot read");

    // In a binary glTF the four magic bytes are followed by the version, low byte first, so
    // changing byte 4 turns version 2 into 1 and leaves the rest of the file intact.
    std::vector<std::uint8_t> v1 = BoxFile().Glb();
    v1[4] = 1; // container version 1
    EXPECT_EQ(Load(v1, reason), nullptr);
    EXPECT_EQ(reason, "glTF 1.0 is not supported");
    GltfFile oldJson;
    // Here the container is current and only the JSON says 1.0. Its `scenes` is an object, as in
    // glTF 1.0, where 2.0 has an array, so the version must be judged before a complaint about
    // that shape can win.
    oldJson.Json = json::parse(R"({"asset": {"version": "1.0"}, "scenes": {"defaultScene": {"nodes": []}}})");
    EXPECT_EQ(Load(oldJson.Glb(), reason), nullptr);
    EXPECT_EQ(reason, "glTF 1.0 is not supported");
}

TEST(GltfSources, MaterialExtensionsThatAreOnlyUsedAreIgnoredWithOneInfoLineEach) {
    BoxFile file;
    file.ImageInBin(Encoded(false, 2, 2), "image/png");
    file.Json["extensionsUsed"] = {"KHR_materials_emissive_strength", "KHR_texture_transform", "KHR_materials_clearcoat"};
    // Only emissive strength appears on a material. The clearcoat extension is just listed as
    // used, so its log line has to come from that list.
    file.Json["materials"][0]["extensions"] = {{"KHR_materials_emissive_strength", {{"emissiveStrength", 4}}}};
    // Must exist before the load, whose lines it collects. The check below wants exactly one line,
    // so any other message logged during a successful load fails the test too.
    ScopedLogCapture log;
    std::string reason;
    ASSERT_NE(Load(file.Glb(), reason), nullptr) << reason;
    // KHR_texture_transform and emissive strength are read (and kept for the renderer), so they
    // are not among them.
    EXPECT_THAT(log.Lines(), ElementsAre("I: package \"Crate\": the extension \"KHR_materials_clearcoat\" is ignored"));
}

TEST(GltfSources, ValuesThatCannotBeRightAreRefusedWithNodeAndValue) {
    struct Case {
        const char* Label;
        json Node;
        const char* Expected;
    };
    // 1e308 and 1e39 are fine as doubles but exceed the largest float, about 3.4e38, and would
    // turn infinite when narrowed. A zero quaternion has no length to normalise by. Mesh -2
    // differs from -1, which tinygltf uses for "none", so a test for any negative number would
    // wrongly read it as a node without a mesh.
    const Case cases[] = {
        {"zero rotation", {{"name", "Arm"}, {"rotation", {0, 0, 0, 0}}}, "node \"Arm\": rotation (0, 0, 0, 0) is not a rotation"},
        {"huge matrix",
         {{"name", "Arm"}, {"matrix", std::vector<double>(16, 1e308)}},
         "node \"Arm\": matrix value 1e+308 is out of range"},
        {"huge translation",
         {{"name", "Arm"}, {"translation", {0, 1e39, 0}}},
         "node \"Arm\": translation value 1e+39 is out of range"},
        {"mesh -2", {{"name", "Arm"}, {"mesh", -2}}, "node \"Arm\": mesh -2 does not exist"},
    };
    for (const Case& c : cases) {
        GltfFile file;
        file.Json["nodes"] = json::array({c.Node});
        // The scene's name becomes the package's name, which gives each expected message its "rig"
        // prefix.
        file.Json["scenes"] = json::array({{{"name", "rig"}, {"nodes", {0}}}});
        std::string reason;
        EXPECT_EQ(Load(file.Glb(), reason), nullptr) << c.Label;
        EXPECT_EQ(reason, std::string("invalid package \"rig\": ") + c.Expected) << c.Label;
    }
    BoxFile indices;
    // The same trap as mesh -2: taken for "no indices", the box would load as an unindexed mesh
    // instead of being refused.
    indices.Json["meshes"][0]["primitives"][0]["indices"] = -2;
    std::string reason;
    EXPECT_EQ(Load(indices.Glb(), reason), nullptr);
    EXPECT_THAT(reason, HasSubstr("mesh \"Cube\" primitive 0: indices -2 is not an accessor"));
}

// Meshes view the package's buffers: tightly packed floats and 32-bit indices are not copied, and
// meshes that use the same accessors share them.
TEST(GltfSources, MeshesViewAndShareThePackagesBuffers) {
    GltfFile file;
    std::vector<glm::vec3> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Already in the 32-bit form a mesh holds, so it can be viewed in place; the 8-bit list next
    // to it has to be widened into new memory.
    std::vector<std::uint32_t> wide = {0, 1, 2};
    std::vector<std::uint8_t> narrow = {2, 1, 0};
    const int pos = file.Accessor(file.View(tri), k_Float, 3, "VEC3");
    const int i32 = file.Accessor(file.View(wide), k_UInt, 3, "SCALAR");
    const int i8 = file.Accessor(file.View(narrow), k_UByte, 3, "SCALAR");
    // All three meshes use one position accessor and differ at most in their indices, so sharing
    // can be checked for each array separately.
    auto prim = [&](int indices) { return json::array({{{"attributes", {{"POSITION", pos}}}, {"indices", indices}}}); };
    file.Json["meshes"] = json::array({{{"name", "a"}, {"primitives", prim(i32)}},
                                       {{"name", "b"}, {"primitives", prim(i32)}},
                                       {{"name", "c"}, {"primitives", prim(i8)}}});
    // Only mesh a is placed in the scene. Meshes b and c are still expected in the bundle, so
    // loading must not depend on a node using them.
    file.Json["nodes"] = json::array({{{"name", "A"}, {"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"nodes", {0}}}});
    std::string reason;
    auto bundle = Load(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    const auto& meshes = bundle->Assets()->Meshes;
    EXPECT_TRUE(meshes[0]->Positions.IsView());
    // Equal addresses prove sharing where equal contents would not. Meshes a and c have different
    // indices, so positions are shared accessor by accessor, not mesh by mesh.
    EXPECT_EQ(meshes[0]->Positions.data(), meshes[2]->Positions.data());
    EXPECT_EQ(meshes[0]->Indices.data(), meshes[1]->Indices.data());
    EXPECT_EQ(meshes[1]->Name, "b");
    EXPECT_EQ(meshes[2]->Indices, std::vector<std::uint32_t>({2, 1, 0}));
    // Three indices of 4 bytes make 12. Viewed arrays count nothing, so one needless copy of the
    // positions would add 36 and show up here.
    EXPECT_EQ(bundle->DecodedBytes(), 3u * 4u); // only the 8-bit indices were widened

    // A change made to a viewed array copies it first; the package's data stays as it was.
    Mesh copy = *meshes[0];
    copy.Positions.push_back({5, 5, 5});
    EXPECT_EQ(meshes[0]->Positions.size(), 3u);
    EXPECT_EQ(copy.Positions.size(), 4u);
}

// The bounds and the index check see every vertex and every index, wherever in the list it
// lies: for each place in turn, the one vertex far out, and the one index past the last vertex.
TEST(GltfSources, BoundsAndTheIndexCheckReachEveryVertexAndIndex) {
    // Neither count divides by 4, 8 or 16, so a loop that works in blocks of such a size has a
    // remainder to handle, and the places tried below fall both in the blocks and in the
    // remainder.
    constexpr std::size_t k_Vertices = 37, k_Indices = 35;
    auto load = [](const std::vector<glm::vec3>& positions, const std::vector<std::uint32_t>& indices, std::string& reason) {
        GltfFile file;
        const int pos = file.Accessor(file.View(positions), k_Float, positions.size(), "VEC3");
        const int idx = file.Accessor(file.View(indices), k_UInt, indices.size(), "SCALAR");
        file.Json["meshes"] = json::array(
            {{{"name", "m"}, {"primitives", json::array({{{"attributes", {{"POSITION", pos}}}, {"indices", idx}}})}}});
        file.Json["nodes"] = json::array({{{"name", "n"}, {"mesh", 0}}});
        file.Json["scenes"] = json::array({{{"nodes", {0}}}});
        return Load(file.Glb(), reason);
    };
    std::vector<std::uint32_t> indices(k_Indices);
    // There are fewer indices than vertices, so this is simply 0 to 34, all valid; the bad one put
    // in later is the only possible cause of a refusal.
    for (std::size_t i = 0; i < k_Indices; ++i) indices[i] = static_cast<std::uint32_t>(i % k_Vertices);
    for (std::size_t far = 0; far < k_Vertices; ++far) {
        SCOPED_TRACE("far vertex " + std::to_string(far));
        std::vector<glm::vec3> positions(k_Vertices, glm::vec3(1.0f, 2.0f, 3.0f));
        // Lower than the rest in x and z but higher in y, so this one vertex sets part of both
        // bounds: the minimum becomes (-5, 2, -9) and the maximum (1, 7, 3).
        positions[far] = glm::vec3(-5.0f, 7.0f, -9.0f);
        std::string reason;
        auto bundle = load(positions, indices, reason);
        ASSERT_NE(bundle, nullptr) << reason;
        const Mesh& mesh = *bundle->Assets()->Meshes[0];
        EXPECT_EQ(mesh.BoundsMin, glm::vec3(-5.0f, 2.0f, -9.0f));
        EXPECT_EQ(mesh.BoundsMax, glm::vec3(1.0f, 7.0f, 3.0f));
    }
    const std::vector<glm::vec3> positions(k_Vertices, glm::vec3(0.0f));
    // Indices with the top bit set too, which a signed compare would take for the lowest.
    for (std::size_t bad = 0; bad < k_Indices; ++bad)
        for (const std::uint32_t far :
             {static_cast<std::uint32_t>(k_Vertices + bad), 0x80000000u + static_cast<std::uint32_t>(bad), 0xFFFFFFFFu}) {
            SCOPED_TRACE("bad index " + std::to_string(far) + " at " + std::to_string(bad));
            // A fresh copy each time, so exactly one index is wrong. For place 0 the values tried
            // are 37, the first past the end, then 0x80000000 and 0xFFFFFFFF, which as signed
            // numbers would be negative and pass a plain "less than 37".
            std::vector<std::uint32_t> wrong = indices;
            wrong[bad] = far;
            std::string reason;
            EXPECT_EQ(load(positions, wrong, reason), nullptr);
            EXPECT_THAT(reason, HasSubstr("index " + std::to_string(far) + " is past the last vertex"));
        }
}

// The package of the reliability report: 4,000 meshes that all use one 1 MiB accessor. It loads
// in memory proportional to its bytes, because every mesh views the same data.
TEST(GltfSources, FourThousandMeshesOnOneAccessorShareIt) {
    GltfFile file;
    // 1,048,576 / 12 gives 87,381 positions.
    std::vector<glm::vec3> positions((1u << 20) / sizeof(glm::vec3));
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = glm::vec3(static_cast<float>(i % 97), 0.0f, 1.0f);
    // Without indices every three vertices form a triangle, so the count is rounded down to a
    // multiple of three. 87,381 already is one, but the rounding keeps this right if the size
    // changes.
    const int pos = file.Accessor(file.View(positions), k_Float, positions.size() - positions.size() % 3, "VEC3");
    for (int m = 0; m < 4000; ++m) {
        file.Json["meshes"].push_back({{"primitives", json::array({{{"attributes", {{"POSITION", pos}}}}})}});
        file.Json["nodes"].push_back({{"mesh", m}});
    }
    file.Json["scenes"] = json::array({{{"name", "many"}, {"nodes", json::array()}}});
    for (int m = 0; m < 4000; ++m) file.Json["scenes"][0]["nodes"].push_back(m);
    const std::vector<std::uint8_t> bytes = file.Glb();
    // The positions take 1 MiB, and the JSON for 4,000 meshes and nodes has to fit in the rest. A
    // copy of the positions for each mesh would instead need almost 4 GiB.
    EXPECT_LT(bytes.size(), 1400u * 1024u);

    std::string reason;
    auto bundle = Load(bytes, reason);
    ASSERT_NE(bundle, nullptr) << reason;
    const auto& meshes = bundle->Assets()->Meshes;
    ASSERT_EQ(meshes.size(), 4000u);
    EXPECT_EQ(meshes.front()->Positions.data(), meshes.back()->Positions.data());
    // The primitives have no index accessor, so the list is generated: 87,381 indices of 4 bytes,
    // or 349,524 bytes. It too must exist only once.
    EXPECT_EQ(meshes.front()->Indices.data(), meshes.back()->Indices.data());
    // The only allocation beyond the bytes: one generated index list for all of them.
    EXPECT_EQ(bundle->DecodedBytes(), positions.size() / 3 * 3 * 4);
    // The peak covers the whole process, including tests that ran earlier, so it is recorded for
    // reading and not checked against a limit.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    RecordProperty("package_bytes", static_cast<int>(bytes.size()));
    RecordProperty("decoded_bytes", static_cast<int>(bundle->DecodedBytes()));
    RecordProperty("peak_rss_kib", static_cast<int>(usage.ru_maxrss));
}

// Data that must be converted cannot be shared for free: a package whose 1,000 accessors widen
// the same 1 MiB of 8-bit indices (4 GiB decoded) is refused before it is decoded.
TEST(GltfSources, APackageThatWouldDecodeBeyondItsBoundIsRefusedSayingSo) {
    GltfFile file;
    std::vector<glm::vec3> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int pos = file.Accessor(file.View(tri), k_Float, 3, "VEC3");
    // Every byte is 1, a valid index for a mesh of three vertices, so the index check cannot be
    // what refuses this package.
    const int view = file.View(std::vector<std::uint8_t>(1u << 20, 1));
    for (int m = 0; m < 1000; ++m) {
        // The counts run from 1,048,575 down to 1,047,576, so no two accessors are alike and one
        // widened list cannot serve two meshes. Each needs about 4 MiB once widened.
        const int indices = file.Accessor(view, k_UByte, (1u << 20) - 1 - static_cast<std::size_t>(m), "SCALAR");
        file.Json["meshes"].push_back(
            {{"primitives", json::array({{{"attributes", {{"POSITION", pos}}}, {"indices", indices}}})}});
    }
    file.Json["scenes"] = json::array({{{"name", "wide"}, {"nodes", json::array()}}});
    std::string reason;
    EXPECT_EQ(Load(file.Glb(), reason), nullptr);
    // Stops in the middle of the mesh's generated name, because which mesh crosses the bound
    // depends on the limit and is not part of the test.
    EXPECT_THAT(reason, HasSubstr("invalid package \"wide\": mesh \"mesh "));
    EXPECT_THAT(reason, HasSubstr("the package would decode to more than"));
}

#ifdef ORVANTO_HAS_DRACO
// Compresses the plain box's own triangles and loads both forms, so the uncompressed path serves
// as the reference for the compressed one.
TEST(GltfSources, DracoCompressedBoxDecodesToTheSameVertices) {
    BoxFile plain;
    std::string reason;
    auto reference = Load(plain.Glb(), reason);
    ASSERT_NE(reference, nullptr) << reason;
    const Mesh& expected = *reference->Assets()->Meshes[0];

    const std::size_t faces = expected.Indices.size() / 3;
    draco::TriangleSoupMeshBuilder builder;
    builder.Start(static_cast<int>(faces));
    const int position = builder.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
    for (std::size_t f = 0; f < faces; ++f) {
        const glm::vec3 a = expected.Positions[expected.Indices[f * 3]], b = expected.Positions[expected.Indices[f * 3 + 1]],
                        c = expected.Positions[expected.Indices[f * 3 + 2]];
        // Hands over the three corners of each face by position only. Finalize may then merge
        // corners that coincide, so the vertex numbering need not match the plain box.
        builder.SetAttributeValuesForFace(position, draco::FaceIndex(static_cast<std::uint32_t>(f)), &a, &b, &c);
    }
    std::unique_ptr<draco::Mesh> mesh = builder.Finalize();
    ASSERT_NE(mesh, nullptr);
    draco::Encoder encoder;
    // Sequential encoding keeps the faces in order, which the comparison corner by corner below
    // relies on. No quantization is set either, so the floats come back exact and can be compared
    // with plain equality.
    encoder.SetEncodingMethod(draco::MESH_SEQUENTIAL_ENCODING);
    draco::EncoderBuffer encoded;
    ASSERT_TRUE(encoder.EncodeMeshToBuffer(*mesh, &encoded).ok());

    GltfFile file;
    const int view = file.View(encoded.data(), encoded.size());
    // Taken before the push below, so it is the index the new accessor will get.
    const int pos = static_cast<int>(file.Json["accessors"].size());
    // Has no buffer view, since the data comes from the compressed block. The count is Draco's
    // number of points after merging, not the plain box's 24.
    file.Json["accessors"].push_back({{"componentType", k_Float}, {"count", mesh->num_points()}, {"type", "VEC3"}});
    // The inner attribute map gives Draco's own id for the positions, while the outer one gives
    // the accessor's index; the two are unrelated numbers. The primitive names no index accessor,
    // so the indices must come from the compressed data as well.
    file.Json["meshes"] = json::array(
        {{{"name", "Cube"},
          {"primitives", json::array({{{"attributes", {{"POSITION", pos}}},
                                       {"extensions",
                                        {{"KHR_draco_mesh_compression",
                                          {{"bufferView", view},
                                           {"attributes", {{"POSITION", mesh->attribute(position)->unique_id()}}}}}}}}})}}});
    file.Json["nodes"] = json::array({{{"name", "Cube"}, {"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"name", "Crate"}, {"nodes", {0}}}});
    file.Json["extensionsUsed"] = {"KHR_draco_mesh_compression"};
    // Listed as required, so the load succeeds only if the loader counts this extension among
    // those it can read.
    file.Json["extensionsRequired"] = {"KHR_draco_mesh_compression"};
    auto bundle = Load(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    const Mesh& decoded = *bundle->Assets()->Meshes[0];
    // Must stop the test on a mismatch, because the loop below uses one position for both index
    // lists.
    ASSERT_EQ(decoded.Indices.size(), expected.Indices.size());
    for (std::size_t i = 0; i < decoded.Indices.size(); ++i)
        EXPECT_EQ(decoded.Positions[decoded.Indices[i]], expected.Positions[expected.Indices[i]]) << "corner " << i;
    // The accessor written above has no min or max, so these bounds can only come from the decoded
    // vertices.
    EXPECT_EQ(decoded.BoundsMin, glm::vec3(-0.5f));
    EXPECT_EQ(decoded.BoundsMax, glm::vec3(0.5f));
}
#endif
