// `orvanto-viewer run MODEL` through the program: a .gltf the test writes beside its .bin and
// texture is packaged in memory, handed over, placed on the floor and walked round, with a
// picture from each side that shows the model; the summary says what was loaded; a broken model
// fails at once with the package's message.
#include "platform/graphics/image.h"
#include "tests/platform/render/animation_fixtures.h"
#include "tests/support/box_model.h"
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using TestSupport::RunViewer;
using TestSupport::ShellQuote;
using TestSupport::TempFolder;
using TestSupport::WriteBoxModel;

// Where the box's green is in a picture: the mean of its pixels, and their share of the picture.
struct GreenSpot {
    glm::dvec2 Centre{0.0};
    double Share = 0.0;
};
GreenSpot FindGreen(const fs::path& file) {
    const auto picture = Platform::Graphics::LoadPicture(file);
    GreenSpot spot;
    std::size_t green = 0;
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            if (p[1] > p[0] + 50 && p[1] > p[2] + 50) ++green, spot.Centre += glm::dvec2(x, y);
        }
    if (green) spot.Centre /= static_cast<double>(green);
    spot.Share = static_cast<double>(green) / (static_cast<double>(picture.Width) * picture.Height);
    return spot;
}

// `run MODEL` with small pictures, and the green of its front picture.
struct FrontPicture {
    TestSupport::CommandOutcome Run;
    GreenSpot Green;
};
FrontPicture RunAndSeeFront(const TempFolder& folder, const std::string& model) {
    const std::string shots = folder.File("shots-" + model);
    FrontPicture front{
        RunViewer("run " + ShellQuote(folder.File(model)) + " --snapshot-scale 0.25 --snapshots " + ShellQuote(shots),
                  TestSupport::Streams::Apart),
        {}};
    if (front.Run.Status == 0)
        for (const auto& entry : fs::directory_iterator(shots))
            if (entry.path().filename().string().ends_with("snapshot-front.png")) front.Green = FindGreen(entry.path());
    return front;
}

TEST(TryModel, AGltfIsPackagedInMemoryPlacedAndSeenFromEachSide) {
    TempFolder folder;
    WriteBoxModel(folder, "Crate");
    const auto before = std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator());
    const std::string shots = folder.File("shots");
    const auto run = RunViewer("run " + ShellQuote(folder.File("Crate.gltf")) + " --snapshot-scale 0.25 --snapshots " +
                                   ShellQuote(shots) + " --report " + ShellQuote(shots + "/run.html"),
                               TestSupport::Streams::Apart);
    ASSERT_EQ(run.Status, 0) << run.Output << run.Error;
    // The summary: the journey's steps and what was loaded.
    EXPECT_THAT(run.Output, HasSubstr("the main app hands over"));
    EXPECT_THAT(run.Output, testing::ContainsRegex("tap: tap world \\([^)]*\\): at \\([0-9]+, [0-9]+\\) on plane floor"));
    EXPECT_THAT(run.Output, HasSubstr("AssetBundlePlaced"));
    EXPECT_THAT(run.Output, HasSubstr("result: passed"));
    EXPECT_THAT(run.Output, testing::ContainsRegex(
                                "model: .*Crate.gltf: 1 node, 12 triangles, 1 texture, extensions decoded: none \\(ignored: "
                                "KHR_materials_emissive_strength\\), loaded in [0-9.]+ ms \\(a .gltf packaged in memory"));
    EXPECT_THAT(run.Output, HasSubstr("camera: the phone held at ("));
    EXPECT_THAT(run.Output, HasSubstr("snapshot: a picture \"back\""));
    // The report says what was loaded, and shows the pictures the snapshot steps took.
    std::ifstream report(shots + "/run.html");
    const std::string page((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    EXPECT_THAT(page, HasSubstr("<th>loaded</th><td>1 node, 12 triangles, 1 texture"));
    EXPECT_THAT(page,
                testing::ContainsRegex("<td>snapshot</td><td>a picture &quot;left&quot;[^<]*</td><td>.*</td><td><figure><img"));
    // Nothing was written beside the model.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), before + 1); // + shots

    // A picture from each side, each showing the box, and no two the same.
    std::map<std::string, fs::path> sides;
    for (const auto& entry : fs::directory_iterator(shots))
        for (const char* side : {"front", "right", "back", "left"})
            if (entry.path().filename().string().ends_with(std::string("snapshot-") + side + ".png")) sides[side] = entry.path();
    ASSERT_EQ(sides.size(), 4u) << run.Output;
    std::vector<std::string> bytes;
    for (const auto& [side, file] : sides) {
        EXPECT_GT(FindGreen(file).Share, 0.01) << side << " does not show the box: " << file;
        std::ifstream in(file, std::ios::binary);
        bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (std::size_t i = 0; i < bytes.size(); ++i)
        for (std::size_t j = i + 1; j < bytes.size(); ++j) EXPECT_NE(bytes[i], bytes[j]) << i << " " << j;
}

TEST(TryModel, AGlbAndTheJsonSummaryTooAndPackageIsTheSameAsTheArgument) {
    TempFolder folder;
    WriteBoxModel(folder, "Crate");
    const auto built =
        RunViewer("package build " + ShellQuote(folder.File("Crate.gltf")) + " " + ShellQuote(folder.File("Crate.glb")));
    ASSERT_EQ(built.Status, 0) << built.Output;
    const auto run = RunViewer("run --json --package " + ShellQuote(folder.File("Crate.glb")), TestSupport::Streams::Apart);
    ASSERT_EQ(run.Status, 0) << run.Output << run.Error;
    const auto out = nlohmann::json::parse(run.Output);
    EXPECT_EQ(out["ok"], true);
    EXPECT_EQ(out["model"]["packagedInMemory"], false);
    EXPECT_EQ(out["model"]["nodes"], 1);
    EXPECT_EQ(out["model"]["triangles"], 12);
    EXPECT_EQ(out["model"]["textures"], 1);
    EXPECT_THAT(out["states"].dump(), HasSubstr("Presentation"));
    // Times to the microsecond, not the frame clock's single-precision noise.
    EXPECT_EQ(out["events"][0]["time"].dump(), "0.033333");
    for (const auto& e : out["events"]) EXPECT_LE(e["time"].dump().size(), 10u) << e["time"].dump();
}

// The README's and docs' example: the crate in docs/examples, its buffer inside the .gltf.
TEST(TryModel, TheDocumentedExampleModelRuns) {
    const auto run = RunViewer("run " + ShellQuote(std::string(ORVANTO_SOURCE_DIR) + "/docs/examples/crate.gltf"),
                               TestSupport::Streams::Apart);
    EXPECT_EQ(run.Status, 0) << run.Error;
    EXPECT_THAT(run.Output, HasSubstr("crate.gltf: 3 nodes, 24 triangles, 0 textures, extensions decoded: none"));
    EXPECT_THAT(run.Output, HasSubstr("expectActive: **/Crate is active"));
}

// gltfpack moves the box's offset and dequantizing scale into its single node: placed, the packed
// box stands where the box it came from stands, as large.
TEST(TryModel, AGltfpackedModelStandsWhereItsSourceStands) {
    if (!fs::exists("/usr/bin/gltfpack")) GTEST_SKIP() << "gltfpack is not installed (scripts/install-deps)";
    TempFolder folder;
    WriteBoxModel(folder, "Crate");
    const auto packed = TestSupport::RunCommand("/usr/bin/gltfpack -i " + ShellQuote(folder.File("Crate.gltf")) + " -o " +
                                                ShellQuote(folder.File("Packed.glb")));
    ASSERT_EQ(packed.Status, 0) << packed.Output;
    std::map<std::string, GreenSpot> front;
    for (const char* model : {"Crate.gltf", "Packed.glb"}) {
        const FrontPicture seen = RunAndSeeFront(folder, model);
        ASSERT_EQ(seen.Run.Status, 0) << seen.Run.Output << seen.Run.Error;
        front[model] = seen.Green;
    }
    const GreenSpot& source = front["Crate.gltf"];
    const GreenSpot& copy = front["Packed.glb"];
    ASSERT_GT(source.Share, 0.01) << "the source box is seen";
    EXPECT_NEAR(copy.Share, source.Share, 0.1 * source.Share) << "as large";
    EXPECT_LT(glm::distance(copy.Centre, source.Centre), 2.0) << "in the same place";
}

// A model whose only node is animated (an object animation as modelling tools export it) plays
// its clip where the viewer placed it: a STEP clip that holds the box 0.3 m to the right from its
// first key shows it there in every picture, and the check of its content finds nothing wrong.
TEST(TryModel, AModelWhoseOnlyNodeIsAnimatedPlaysItsClipWherePlaced) {
    TempFolder folder;
    for (const bool animated : {false, true}) {
        AnimationFixtures::GltfFile file;
        file.Json["nodes"] = nlohmann::json::array({{{"name", "Box"}}});
        file.Json["scenes"] = nlohmann::json::array({{{"name", "box"}, {"nodes", {0}}}});
        AnimationFixtures::AddBox(file, 0, 0.3f, glm::vec3(0.1f, 0.8f, 0.2f));
        if (animated)
            AnimationFixtures::AddClip(file, "Aside", 0, "translation", "STEP", {0, 100}, {0.3f, 0, 0, 0.3f, 0, 0}, "VEC3", 2);
        const std::vector<std::uint8_t> glb = file.Glb();
        folder.Write(animated ? "Animated.glb" : "Still.glb", std::string(glb.begin(), glb.end()));
    }
    const FrontPicture still = RunAndSeeFront(folder, "Still.glb");
    const FrontPicture moved = RunAndSeeFront(folder, "Animated.glb");
    for (const FrontPicture* seen : {&still, &moved}) {
        ASSERT_EQ(seen->Run.Status, 0) << seen->Run.Output << seen->Run.Error;
        EXPECT_THAT(seen->Run.Output + seen->Run.Error, testing::Not(HasSubstr("[error]"))) << seen->Run.Error;
    }
    EXPECT_THAT(moved.Run.Output, HasSubstr("  clips played: Aside\n"));
    ASSERT_GT(still.Green.Share, 0.005) << "the box is seen";
    EXPECT_NEAR(moved.Green.Share, still.Green.Share, 0.3 * still.Green.Share) << "the same box";
    EXPECT_GT(glm::distance(moved.Green.Centre, still.Green.Centre), 20.0) << "the clip moved it aside";
}

TEST(TryModel, AModelThatCannotBeLoadedFailsAtOnceWithThePackagesMessage) {
    TempFolder folder;
    WriteBoxModel(folder, "Crate");
    fs::remove(folder.Path() / "Crate.bin");
    folder.Write("junk.glb", "glTF but not really");
    folder.Write("notes.txt", "hello");
    struct Case {
        std::string Arguments;
        std::string Message;
    };
    const Case cases[] = {
        {ShellQuote(folder.File("Crate.gltf")), "Crate.gltf: "},
        {"run " + ShellQuote(folder.File("junk.glb")), "junk.glb: not a glTF binary package"},
        {"run " + ShellQuote(folder.File("missing.glb")), "missing.glb: no such file"},
        {"run " + ShellQuote(folder.File("notes.txt")), "notes.txt: expected a .glb or .gltf model"},
        {"run " + ShellQuote(folder.File("junk.glb")) + " --scenario x.json", "a model runs its own journey"},
    };
    for (const Case& c : cases) {
        const auto run =
            RunViewer(c.Arguments.starts_with("run ") ? c.Arguments : "run " + c.Arguments, TestSupport::Streams::Apart);
        EXPECT_EQ(run.Status, 2) << c.Arguments;
        EXPECT_THAT(run.Error, HasSubstr(c.Message)) << c.Arguments;
        // At once: nothing of a run was printed.
        EXPECT_THAT(run.Output, testing::Not(HasSubstr("Summary"))) << c.Arguments;
    }
    // The missing buffer is named, as `package build` names it.
    const auto run = RunViewer("run " + ShellQuote(folder.File("Crate.gltf")), TestSupport::Streams::Apart);
    EXPECT_THAT(run.Error, HasSubstr("Crate.bin"));
}

} // namespace
