// The package command as a user runs it: the real program, real files, exit status and output.
#include "platform/bundle/package_builder.h"

#include "platform/bundle/asset_bundle.h"

#include "tests/support/run_viewer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

using Outcome = TestSupport::ViewerOutcome;
using TestSupport::RunViewer;

// Gives each test a scratch folder for its inputs and outputs. The process id in the name keeps
// test processes running side by side apart; tests within one process run in turn and use the same
// name again after TearDown has removed the folder.
class PackageCommand : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir = fs::temp_directory_path() / ("orvanto_package_" + std::to_string(::getpid()));
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }
    // Creates or overwrites a file in the scratch folder and returns its full path for the command
    // line. The text is written by its length and in binary mode, so it may hold zero bytes, as
    // Lamp.bin and the PNG do. The stream is a temporary that closes at the end of its statement,
    // so the file is complete before a program reads it.
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = m_Dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Only forms the path and creates nothing, so it also serves for outputs still to be written
    // and for files meant to be absent.
    std::string PathOf(const std::string& name) const { return (m_Dir / name).string(); }
    fs::path m_Dir;
};

// A file that cannot be opened reads as an empty string, not as an error. Where that matters, the
// caller has to check for it before comparing.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(PackageCommand, BuildWritesThePackageAndInspectChecksIt) {
    const std::string description = Write("d.json", R"({"name": "p", "meshes": [{"name": "m", "type": "box"}],
        "nodes": [{"name": "Model", "mesh": "m", "components": [{"type": "BoxCollider", "Size": [1, 1, 1]}]}]})");
    // Neither "sub" nor "folder" exists yet, so the command has to create the folders on the way
    // to its output.
    const std::string out = PathOf("sub/folder/p.glb");
    Outcome built = RunViewer("package build " + description + " " + out);
    EXPECT_EQ(built.Status, 0) << built.Output;
    // The command must write exactly what the library returns for the same description. This also
    // needs BuildPackage to give the same bytes in two different processes.
    const auto expected = Platform::BuildPackage(nlohmann::json::parse(ReadAll(description)));
    EXPECT_EQ(ReadAll(out), std::string(expected.begin(), expected.end()));

    Outcome inspected = RunViewer("package inspect " + out);
    EXPECT_EQ(inspected.Status, 0) << inspected.Output;
    // The node lists no materials, so the mesh's one slot is shown as "Default". Matching through
    // the line end also rules out anything extra after the component.
    EXPECT_THAT(inspected.Output, HasSubstr("asset \"Model\"\n  Model  mesh m [Default]  components: BoxCollider\n"));
    EXPECT_THAT(inspected.Output, HasSubstr("every reference resolves"));
}

// Such a package comes from elsewhere: `package build` refuses to write one, with the same lines.
TEST_F(PackageCommand, InspectReportsABadReferenceWithItsNodePathAndFailsAndBuildRefusesIt) {
    // Four separate mistakes: on Panel a call to a missing node, on Gizmo two unknown component
    // types and one unknown field of a known type. Panel's "Button" and Gizmo's last "BoxCollider"
    // are real types, so only their contents are reported.
    const std::string description = Write("d.json", R"({"name": "p", "nodes": [{"name": "Model", "children": [
        {"name": "Panel", "components": [{"type": "Button", "OnClick": [{"target": "Model/Missing", "operation": "SetActive", "argument": true}]}]},
        {"name": "Gizmo", "components": [{"type": "NoSuchComponent"}, {"type": "BoxColider"}, {"type": "BoxCollider", "Sise": [1, 1, 1]}]}]}]})");
    const std::string out = PathOf("p.glb");
    // BuildPackage itself does not look into component types, fields or references, so the library
    // can produce the package that the command refuses.
    const auto bytes = Platform::BuildPackage(nlohmann::json::parse(ReadAll(description)));
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Outcome inspected = RunViewer("package inspect " + out);
    EXPECT_EQ(inspected.Status, 1) << inspected.Output;
    EXPECT_THAT(inspected.Output, HasSubstr("4 problems:"));
    EXPECT_THAT(inspected.Output, HasSubstr("p/Model: node \"Model/Panel\""));
    EXPECT_THAT(inspected.Output, HasSubstr("Model/Missing"));
    EXPECT_THAT(inspected.Output, HasSubstr("p/Model: node \"Model/Gizmo\""));
    EXPECT_THAT(inspected.Output, HasSubstr("NoSuchComponent"));
    EXPECT_THAT(inspected.Output, HasSubstr("unknown component type \"BoxColider\""));
    EXPECT_THAT(inspected.Output, HasSubstr("unknown field \"Sise\""));
    // Skips the 12 characters of "4 problems:" and its line end and keeps the rest of the output.
    // The problems therefore have to be the last thing inspect prints.
    const std::string problems = inspected.Output.substr(inspected.Output.find("4 problems:\n") + 12);

    const std::string refused = PathOf("refused.glb");
    Outcome built = RunViewer("package build " + description + " " + refused);
    // The same problems give status 1 from inspect, which did its work and found a bad package,
    // but 2 from build, which could not use its input.
    EXPECT_EQ(built.Status, 2);
    // The whole output is compared, so build must list the same lines in the same order as
    // inspect, after its own heading.
    EXPECT_EQ(built.Output, "orvanto-viewer package build: " + description + ": 4 problems, nothing written:\n" + problems);
    EXPECT_FALSE(fs::exists(refused));
}

TEST_F(PackageCommand, BadInputIsOneClearLineAndNothingIsWritten) {
    const std::string out = PathOf("out.glb");
    // An earlier file stands at the output path, so a build that opened or emptied it before
    // checking its input would be noticed at the end.
    Write("out.glb", "previous");
    const std::string invalid = Write("invalid.json", "{\"nodes\": [");
    const std::string wrong = Write("wrong.json", R"({"nodes": [{"name": "a", "mesh": "nope"}]})");
    const std::string notPackage = Write("text.glb", "hello, I am not a package");
    const std::string good = Write("good.json", R"({"name": "p", "nodes": [{"name": "a"}]})");
    // A folder with a package's name, for the case where the output path is taken by something
    // that is not a file.
    fs::create_directory(m_Dir / "folder.glb");
    struct Case {
        std::string Arguments;
        std::string Message;
    };
    // The first three builds aim at out.glb and fail on their input. The last two have a good
    // description and fail only on what stands at the output path.
    const Case cases[] = {
        {"package build " + PathOf("absent.json") + " " + out,
         "orvanto-viewer package build: " + PathOf("absent.json") + ": no such file\n"},
        {"package build " + invalid + " " + out, "orvanto-viewer package build: " + invalid + ": not valid JSON\n"},
        {"package build " + wrong + " " + out,
         "orvanto-viewer package build: " + wrong + ": nodes[0].mesh: no mesh named \"nope\"\n"},
        {"package inspect " + notPackage, "orvanto-viewer package inspect: " + notPackage +
                                              ": not a content package: not a glTF binary package: Invalid magic.\n"},
        {"package inspect " + PathOf("absent.glb"),
         "orvanto-viewer package inspect: " + PathOf("absent.glb") + ": no such file\n"},
        // What stands at the output path and is no regular file is never replaced.
        {"package build " + good + " /dev/full",
         "orvanto-viewer package build: cannot replace a non-regular file '/dev/full': Invalid argument\n"},
        {"package build " + good + " " + PathOf("folder.glb"),
         "orvanto-viewer package build: cannot replace a non-regular file '" + PathOf("folder.glb") + "': Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments);
        Outcome outcome = RunViewer(c.Arguments);
        // Only a package found bad is status 1; input the command cannot use is 2.
        EXPECT_EQ(outcome.Status, c.Message.find("not a content package") != std::string::npos ? 1 : 2);
        // Equality, not a substring: the message must be the only output.
        EXPECT_EQ(outcome.Output, c.Message);
    }
    EXPECT_EQ(ReadAll(out), "previous") << "a failed build leaves the old file alone";
    // The six entries are out.glb, invalid.json, wrong.json, text.glb, good.json and folder.glb.
    // The iterator does not descend, so the folder counts as one; the two "absent" files must not
    // have appeared.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_Dir)) ++files;
    EXPECT_EQ(files, 6u) << "no temporary file is left behind";
    // A command that renamed a finished file over its output path would have turned the device or
    // the folder into a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_directory(m_Dir / "folder.glb"));
}

// Reads packages that the build has already put into the binary folder, so it needs no scratch
// folder, but it does need that build step to have run.
TEST(ExamplePackage, BuiltIntoEveryPlatformFolderAndLoads) {
    const std::string root = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets/";
    const std::string windows = ReadAll(root + "windows/orvantoexample");
    // ReadAll gives an empty string for a missing file, so without this stop three missing files
    // would compare as equal.
    ASSERT_FALSE(windows.empty()) << "the build makes " << root << "windows/orvantoexample";
    EXPECT_EQ(ReadAll(root + "android/orvantoexample"), windows);
    EXPECT_EQ(ReadAll(root + "ios/orvantoexample"), windows);

    std::string reason;
    // The span only points into the string. The string is declared before the bundle and so
    // outlives it.
    auto bundle = Platform::AssetBundle::LoadFromMemory(
        std::span(reinterpret_cast<const std::uint8_t*>(windows.data()), windows.size()), &reason);
    ASSERT_TRUE(bundle) << reason;
    EXPECT_EQ(bundle->Name(), "orvantoexample");
    // The installer's descriptor names the template "orvantoexample".
    auto presentation = bundle->LoadAsset("orvantoexample");
    ASSERT_TRUE(presentation);
    // Something to see: a node with a mesh and a material.
    std::function<bool(const Platform::TemplateNode&)> visible = [&](const Platform::TemplateNode& node) {
        // A negative mesh index means that the node has no mesh.
        if (node.Active && node.MeshIndex >= 0 && !node.MaterialIndices.empty()) return true;
        // An inactive child hides everything below it, so its branch is not searched.
        for (const auto& child : node.Children)
            if (child.Active && visible(child)) return true;
        // Reached when neither this node nor any active branch below it shows something. The
        // function is held in a std::function, captured by reference, so that it can call itself.
        return false;
    };
    EXPECT_TRUE(visible(presentation->Root));

    Outcome inspected = RunViewer("package inspect " + root + "windows/orvantoexample");
    EXPECT_EQ(inspected.Status, 0) << inspected.Output;
}

namespace {

// A .gltf as exporters write it beside its "Lamp.bin" and "shade texture.png": one triangle
// with texture coordinates, a textured material, an unnamed scene and an unnamed child node.
const char* k_Gltf = R"({
  "asset": {"version": "2.0", "generator": "test exporter"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Lamp", "children": [1]}, {"mesh": 0, "extras": {"exporter": "kept"}}],
  "meshes": [{"name": "Shade", "primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "material": 0}]}],
  "materials": [{"name": "Paper", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
  "textures": [{"source": 0, "sampler": 0}],
  "samplers": [{"wrapS": 33071}],
  "images": [{"uri": "shade%20texture.png"}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 24}],
  "buffers": [{"uri": "Lamp.bin", "byteLength": 60}]
})";

// A 1 x 1 PNG, one opaque orange pixel.
const unsigned char k_Png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                               0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                               0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
                               0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
                               0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

} // namespace

TEST_F(PackageCommand, BuildTurnsAGltfWithFilesBesideItIntoOneSelfContainedPackage) {
    // Fifteen floats make the 60 bytes the model declares: three positions of 12 bytes at offset
    // 0, then three texture coordinates of 8 bytes at offset 36.
    const float data[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0};
    Write("Lamp.bin", std::string(reinterpret_cast<const char*>(data), sizeof data));
    // The name on disk has a real space, while the model refers to it as "shade%20texture.png";
    // the image is found only if the URI is decoded.
    Write("shade texture.png", std::string(reinterpret_cast<const char*>(k_Png), sizeof k_Png));
    const std::string model = Write("Lamp.gltf", k_Gltf);
    // Here "nodes" is an object keyed by node path, not the list a full description has. The
    // model's unnamed child is addressed as "node 1", the name it also carries in the finished
    // package.
    const std::string attach = Write("lamp.json", R"({"nodes": {"Lamp": {"tag": "Presentation"},
        "Lamp/node 1": {"active": false, "components": [{"type": "BoxCollider"}]}}})");
    const Outcome built = RunViewer("package build " + model + " " + PathOf("out/lamp.glb") + " --description " + attach);
    ASSERT_EQ(built.Status, 0) << built.Output;

    // An attached component is checked like any other: the build names a bad one with its node path.
    const std::string misspelt =
        Write("misspelt.json", R"({"nodes": {"Lamp/node 1": {"components": [{"type": "NoSuchType"}]}}})");
    const Outcome refused = RunViewer("package build " + model + " " + PathOf("out/bad.glb") + " --description " + misspelt);
    EXPECT_EQ(refused.Status, 2);
    // The first "Lamp" is the package, the second the asset. The path in quotes starts at the
    // asset's root node.
    EXPECT_THAT(refused.Output, HasSubstr("\n  Lamp/Lamp: node \"Lamp/node 1\": unknown component type \"NoSuchType\"\n"));
    EXPECT_FALSE(fs::exists(PathOf("out/bad.glb")));

    // Nothing beside the package is needed any more.
    fs::remove(PathOf("Lamp.bin"));
    // With both source files gone, whatever loads below has to come from the package's own bytes.
    fs::remove(PathOf("shade texture.png"));
    const std::string bytes = ReadAll(PathOf("out/lamp.glb"));
    std::string reason;
    auto bundle = Platform::AssetBundle::LoadFromMemory(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &reason);
    ASSERT_NE(bundle, nullptr) << reason;
    EXPECT_EQ(bundle->Name(), "Lamp"); // the unnamed scene took the file's name
    const auto& assets = *bundle->Assets();
    ASSERT_EQ(assets.Textures.size(), 1u);
    EXPECT_EQ(assets.Textures[0]->Name, "shade texture");
    // The sampler's wrapS of 33071 is glTF's clamp to edge. The sampler sets no wrapT, so only
    // this direction is checked.
    EXPECT_EQ(assets.Textures[0]->WrapS, Platform::TextureWrap::ClampToEdge);
    // Compares pointers: the material must refer to the very texture object in the list, not to an
    // equal one.
    EXPECT_EQ(assets.Materials[0]->BaseColorTexture, assets.Textures[0]);
    EXPECT_EQ(assets.Meshes[0]->TexCoords.size(), 3u);
    auto lamp = bundle->LoadAsset("Lamp");
    ASSERT_NE(lamp, nullptr);
    // The tag exists only in the attached description, so it shows that the description was merged
    // into the model's nodes.
    EXPECT_EQ(lamp->Root.Tag, "Presentation");
    ASSERT_EQ(lamp->Root.Children.size(), 1u);
    EXPECT_EQ(lamp->Root.Children[0].Name, "node 1");
    EXPECT_FALSE(lamp->Root.Children[0].Active);
}

TEST_F(PackageCommand, BuildFromAModelRefusesFilesOutsideItsFolderAndUnknownPaths) {
    // No secret.bin is ever created. The expected message names the location, so the refusal must
    // come from the path itself and not from a failed read.
    const std::string escaping = Write("a.gltf", R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": []}],
        "buffers": [{"uri": "../secret.bin", "byteLength": 4}]})");
    Outcome outcome = RunViewer("package build " + escaping + " " + PathOf("a.glb"));
    EXPECT_EQ(outcome.Status, 2);
    EXPECT_THAT(outcome.Output, HasSubstr("\"../secret.bin\": only files beside the model"));
    EXPECT_FALSE(fs::exists(PathOf("a.glb")));

    // This model needs no other files and is sound by itself, which leaves the attached
    // description as the only cause of failure.
    const std::string model =
        Write("b.gltf", R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"name": "Box"}]})");
    // "Box" exists but has no child "Lid"; a path that matches only in part must be an error, not
    // be ignored.
    const std::string attach = Write("b.json", R"({"nodes": {"Box/Lid": {"tag": "Fx"}}})");
    outcome = RunViewer("package build " + model + " " + PathOf("b.glb") + " --description " + attach);
    EXPECT_EQ(outcome.Status, 2);
    EXPECT_THAT(outcome.Output, HasSubstr("nodes[\"Box/Lid\"]: no node at this path"));
}
