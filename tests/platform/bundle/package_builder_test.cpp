/*
 * Checks BuildPackage from two sides: descriptions it has to reject, compared by the full text of
 * the error, and descriptions it accepts, whose returned bytes are read back as a binary glTF
 * container. The reading tests decode the header and parse the JSON chunk by hand, so no loader
 * stands between the builder's output and the checks. The tests share no state and can run in any
 * order.
 */
#include "platform/bundle/package_builder.h"

#include <gtest/gtest.h>

#include <string>

using namespace Platform;
using nlohmann::json;

TEST(PackageBuilder, DescriptionErrorsNameThePlace) {
    struct Case {
        const char* Description;
        const char* Error;
    };
    // Places in a message are paths with zero-based indices: the second "b" below "a" is
    // nodes[0].children[1].name. Each description must still be valid JSON, because a parse error
    // is another exception type, which the handler below does not catch.
    const Case cases[] = {
        {R"([])", "description: must be an object"},
        {R"({"nmae": "x"})", "description: unknown key \"nmae\""},
        {R"({"meshes": [{"name": "m", "type": "cone"}]})", "meshes[0].type: unknown mesh type \"cone\" (box, plane or sphere)"},
        {R"({"meshes": [{"name": "m", "type": "box", "size": [1, 0, 1]}]})", "meshes[0].size[1]: must be greater than 0"},
        {R"({"meshes": [{"name": "m", "type": "box", "size": [1, 1]}]})", "meshes[0].size: must be a list of 3 numbers"},
        {R"({"meshes": [{"name": "m", "type": "sphere", "segments": 2}]})",
         "meshes[0].segments: must be a whole number from 3 to 1024"},
        {R"({"meshes": [{"name": "m", "type": "box"}, {"name": "m", "type": "plane"}]})",
         "meshes[1].name: another mesh is already named \"m\""},
        {R"({"materials": [{"name": "red", "color": [2, 0, 0]}]})", "materials[0].color[0]: must be from 0 to 1"},
        {R"({"materials": [{"name": "red", "metallic": 1.5}]})", "materials[0].metallic: must be from 0 to 1"},
        {R"({"materials": [{"name": "red", "roughness": "smooth"}]})", "materials[0].roughness: must be a number"},
        {R"({"nodes": [{"tag": "x"}]})", "nodes[0].name: must be a non-empty text"},
        {R"({"nodes": [{"name": "a/b"}]})", "nodes[0].name: must not contain '/' (node paths use it)"},
        {R"({"nodes": [{"name": "a"}, {"name": "a"}]})", "nodes[1].name: another asset is already named \"a\""},
        {R"({"nodes": [{"name": "a", "children": [{"name": "b"}, {"name": "b"}]}]})",
         "nodes[0].children[1].name: a sibling is already named \"b\""},
        {R"({"nodes": [{"name": "a", "children": [{"name": "b", "mesh": "box"}]}]})",
         "nodes[0].children[0].mesh: no mesh named \"box\""},
        {R"({"meshes": [{"name": "m", "type": "box"}], "nodes": [{"name": "a", "mesh": "m", "materials": ["red"]}]})",
         "nodes[0].materials[0]: no material named \"red\""},
        {R"({"materials": [{"name": "red"}], "nodes": [{"name": "a", "materials": ["red"]}]})",
         "nodes[0].materials: a node without a mesh has no material slots"},
        {R"({"nodes": [{"name": "a", "postion": [0, 0, 0]}]})", "nodes[0]: unknown key \"postion\""},
        {R"({"nodes": [{"name": "a", "rotation": [0, 0, 0, 2]}]})", "nodes[0].rotation: a quaternion must have length 1"},
        {R"({"nodes": [{"name": "a", "active": 1}]})", "nodes[0].active: must be true or false"},
        {R"({"nodes": [{"name": "a", "components": [{"LayerId": 1}]}]})",
         "nodes[0].components[0]: must be an object with a \"type\" name"},
    };
    for (const auto& c : cases) {
        // The cases share the same checks, so the trace is what tells a failure's description.
        SCOPED_TRACE(c.Description);
        try {
            BuildPackage(json::parse(c.Description));
            // A non-fatal failure, so the remaining cases still run.
            ADD_FAILURE() << "built without error";
        } catch (const PackageDescriptionError& e) {
            // Wrapped in std::string to compare the characters; two const char pointers would be
            // compared by address.
            EXPECT_EQ(std::string(e.what()), c.Error);
        }
    }
}

TEST(PackageBuilder, WritesAValidBinaryContainer) {
    auto bytes = BuildPackage(json::parse(R"({"name": "p", "meshes": [{"name": "m", "type": "plane"}],
                                              "nodes": [{"name": "a", "mesh": "m"}]})"));
    // 28 bytes are the 12-byte file header and two 8-byte chunk headers. The test stops here if
    // they are missing, since the reads below index without a check.
    ASSERT_GE(bytes.size(), 28u);
    // Numbers in the container are little-endian: bytes 02 00 00 00 read as 2.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "glTF");
    EXPECT_EQ(u32(4), 2u);
    EXPECT_EQ(u32(8), bytes.size());
    const std::uint32_t jsonLength = u32(12);
    EXPECT_EQ(jsonLength % 4, 0u);
    // The JSON text starts at 20, after the file header (12) and its own chunk header (8). Its
    // length includes any padding spaces, which the parser skips.
    const json gltf = json::parse(std::string(bytes.begin() + 20, bytes.begin() + 20 + jsonLength));
    EXPECT_EQ(gltf["asset"]["version"], "2.0");
    EXPECT_EQ(gltf["scenes"][0]["name"], "p");
    // glTF requires bounds on positions.
    EXPECT_EQ(gltf["accessors"][0]["min"], json::parse("[-0.5, 0.0, -0.5]"));
    // The binary chunk follows directly: its length at bin, its type at bin + 4, its data from bin
    // + 8.
    const std::size_t bin = 20 + jsonLength;
    // The characters "BIN" and a zero byte, read as a little-endian number.
    EXPECT_EQ(u32(bin + 4), 0x004E4942u);
    EXPECT_EQ(bin + 8 + u32(bin), bytes.size());
    // Stricter than glTF, which lets the chunk be up to 3 padding bytes longer than the buffer.
    EXPECT_EQ(gltf["buffers"][0]["byteLength"], u32(bin));
}

TEST(PackageBuilder, MaterialsArePaintUnlessToldAndSeeThroughColoursBlend) {
    // glTF itself takes 1 for a metallic or roughness factor that is left out, so the defaults of
    // 0 and 0.5 have to be written into the file.
    auto bytes = BuildPackage(json::parse(R"({"name": "p", "materials": [
        {"name": "paint", "color": [1, 0, 0]},
        {"name": "brass", "color": [0.9, 0.7, 0.3], "metallic": 1, "roughness": 0.2},
        {"name": "glass", "color": [0.8, 0.9, 1, 0.3]}]})"));
    const auto jsonLength =
        static_cast<std::size_t>(bytes[12] | bytes[13] << 8 | bytes[14] << 16 | static_cast<std::uint32_t>(bytes[15]) << 24);
    const json materials = json::parse(std::string(bytes.begin() + 20, bytes.begin() + 20 + jsonLength))["materials"];
    ASSERT_EQ(materials.size(), 3u);
    EXPECT_EQ(materials[0]["pbrMetallicRoughness"]["metallicFactor"], 0.0);
    EXPECT_EQ(materials[0]["pbrMetallicRoughness"]["roughnessFactor"], 0.5);
    // Without alphaMode glTF treats the material as opaque, which suits a colour of three numbers.
    EXPECT_FALSE(materials[0].contains("alphaMode"));
    EXPECT_EQ(materials[1]["pbrMetallicRoughness"]["metallicFactor"], 1.0);
    // Compared as float because 0.2 has no exact binary form; 0, 0.5 and 1 do and are compared
    // directly.
    EXPECT_FLOAT_EQ(materials[1]["pbrMetallicRoughness"]["roughnessFactor"].get<float>(), 0.2f);
    EXPECT_EQ(materials[2]["alphaMode"], "BLEND");
}
