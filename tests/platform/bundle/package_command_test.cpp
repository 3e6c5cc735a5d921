// The package command as a user runs it: the real program, real files, exit status and output.
#include "platform/bundle/package_builder.h"

#include "platform/bundle/asset_bundle.h"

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

struct Outcome {
    int Status = -1;
    std::string Output; // standard output and error
};

Outcome RunViewer(const std::string& arguments) {
    const std::string command = std::string(ORVANTO_BINARY_DIR) + "/app/orvanto-viewer " + arguments + " 2>&1";
    Outcome outcome;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) outcome.Output.append(buffer, n);
    const int status = ::pclose(pipe);
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

class PackageCommand : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir = fs::temp_directory_path() / ("orvanto_package_" + std::to_string(::getpid()));
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = m_Dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string PathOf(const std::string& name) const { return (m_Dir / name).string(); }
    fs::path m_Dir;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(PackageCommand, BuildWritesThePackageAndInspectChecksIt) {
    const std::string description = Write("d.json", R"({"name": "p", "meshes": [{"name": "m", "type": "box"}],
        "nodes": [{"name": "Model", "mesh": "m", "components": [{"type": "BoxCollider", "Size": [1, 1, 1]}]}]})");
    const std::string out = PathOf("sub/folder/p.glb");
    Outcome built = RunViewer("package build " + description + " " + out);
    EXPECT_EQ(built.Status, 0) << built.Output;
    const auto expected = Platform::BuildPackage(nlohmann::json::parse(ReadAll(description)));
    EXPECT_EQ(ReadAll(out), std::string(expected.begin(), expected.end()));

    Outcome inspected = RunViewer("package inspect " + out);
    EXPECT_EQ(inspected.Status, 0) << inspected.Output;
    EXPECT_THAT(inspected.Output, HasSubstr("asset \"Model\"\n  Model  mesh m [Default]  components: BoxCollider\n"));
    EXPECT_THAT(inspected.Output, HasSubstr("every reference resolves"));
}

TEST_F(PackageCommand, InspectReportsABadReferenceWithItsNodePathAndFails) {
    const std::string description = Write("d.json", R"({"name": "p", "nodes": [{"name": "Model", "children": [
        {"name": "Panel", "components": [{"type": "Button", "OnClick": [{"target": "Model/Missing", "operation": "SetActive", "argument": true}]}]},
        {"name": "Gizmo", "components": [{"type": "NoSuchComponent"}]}]}]})");
    const std::string out = PathOf("p.glb");
    ASSERT_EQ(RunViewer("package build " + description + " " + out).Status, 0);
    Outcome inspected = RunViewer("package inspect " + out);
    EXPECT_EQ(inspected.Status, 1) << inspected.Output;
    EXPECT_THAT(inspected.Output, HasSubstr("2 problems:"));
    EXPECT_THAT(inspected.Output, HasSubstr("p/Model: node \"Model/Panel\""));
    EXPECT_THAT(inspected.Output, HasSubstr("Model/Missing"));
    EXPECT_THAT(inspected.Output, HasSubstr("p/Model: node \"Model/Gizmo\""));
    EXPECT_THAT(inspected.Output, HasSubstr("NoSuchComponent"));
}

TEST_F(PackageCommand, BadInputIsOneClearLineAndNothingIsWritten) {
    const std::string out = PathOf("out.glb");
    Write("out.glb", "previous");
    const std::string invalid = Write("invalid.json", "{\"nodes\": [");
    const std::string wrong = Write("wrong.json", R"({"nodes": [{"name": "a", "mesh": "nope"}]})");
    const std::string notPackage = Write("text.glb", "hello, I am not a package");
    const std::string good = Write("good.json", R"({"name": "p", "nodes": [{"name": "a"}]})");
    fs::create_directory(m_Dir / "folder.glb");
    struct Case {
        std::string Arguments;
        std::string Message;
    };
    const Case cases[] = {
        {"package build " + PathOf("absent.json") + " " + out, "orvanto-viewer package build: " + PathOf("absent.json") + ": no such file\n"},
        {"package build " + invalid + " " + out, "orvanto-viewer package build: " + invalid + ": not valid JSON\n"},
        {"package build " + wrong + " " + out, "orvanto-viewer package build: " + wrong + ": nodes[0].mesh: no mesh named \"nope\"\n"},
        {"package inspect " + notPackage,
         "orvanto-viewer package inspect: " + notPackage + ": not a content package: not a glTF binary package: Invalid magic.\n"},
        {"package inspect " + PathOf("absent.glb"), "orvanto-viewer package inspect: " + PathOf("absent.glb") + ": no such file\n"},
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
        EXPECT_EQ(outcome.Output, c.Message);
    }
    EXPECT_EQ(ReadAll(out), "previous") << "a failed build leaves the old file alone";
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_Dir)) ++files;
    EXPECT_EQ(files, 6u) << "no temporary file is left behind";
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_directory(m_Dir / "folder.glb"));
}

TEST(ExamplePackage, BuiltIntoEveryPlatformFolderAndLoads) {
    const std::string root = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets/";
    const std::string windows = ReadAll(root + "windows/orvantoexample");
    ASSERT_FALSE(windows.empty()) << "the build makes " << root << "windows/orvantoexample";
    EXPECT_EQ(ReadAll(root + "android/orvantoexample"), windows);
    EXPECT_EQ(ReadAll(root + "ios/orvantoexample"), windows);

    std::string reason;
    auto bundle = Platform::AssetBundle::LoadFromMemory(
        std::span(reinterpret_cast<const std::uint8_t*>(windows.data()), windows.size()), &reason);
    ASSERT_TRUE(bundle) << reason;
    EXPECT_EQ(bundle->Name(), "orvantoexample");
    // The installer's descriptor names the template "orvantoexample".
    auto presentation = bundle->LoadAsset("orvantoexample");
    ASSERT_TRUE(presentation);
    // Something to see: a node with a mesh and a material.
    std::function<bool(const Platform::TemplateNode&)> visible = [&](const Platform::TemplateNode& node) {
        if (node.Active && node.MeshIndex >= 0 && !node.MaterialIndices.empty()) return true;
        for (const auto& child : node.Children)
            if (child.Active && visible(child)) return true;
        return false;
    };
    EXPECT_TRUE(visible(presentation->Root));

    Outcome inspected = RunViewer("package inspect " + root + "windows/orvantoexample");
    EXPECT_EQ(inspected.Status, 0) << inspected.Output;
}
