// Pictures of whole runs through the program: snapshots of the default journey on each platform
// against the reference pictures in goldens/ (with a tolerance, a diff picture beside a failure),
// the same run twice giving the same bytes, and the one-line errors of pictures that cannot be
// taken. ORVANTO_UPDATE_GOLDENS=1 (make update-goldens) renews the references instead.
#include "platform/graphics/image.h"

#include "tests/platform/graphics/golden_check.h"
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace Platform::Graphics;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Status is the exit code of the command, or -1 when it did not exit normally. Errors holds all
// that the run wrote to stderr.
struct RunOutcome {
    int Status = 0;
    std::string Errors;
};

// The environment goes in front of the command as a shell assignment such as NAME=value, so it
// holds for this run only. The arguments reach the shell as they are, so callers must put quotes
// around paths. Each run overwrites stderr.txt in the folder, so runs that share a folder must
// follow one another.
RunOutcome Viewer(const std::string& arguments, const TestSupport::TempFolder& folder, const std::string& environment = "") {
    const std::string errors = folder.File("stderr.txt");
    const std::string command =
        environment + " '" + TestSupport::ViewerProgram() + "' run " + arguments + " > /dev/null 2> '" + errors + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

// The snapshots of a folder by reason ("screen-ObjectPlacing"), the first of each.
std::map<std::string, fs::path> ByReason(const fs::path& folder) {
    std::map<std::string, fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string(); // frame-00031-screen-ObjectPlacing.png
        if (!name.starts_with("frame-") || !name.ends_with(".png")) continue;
        // "frame-00031-" has 12 characters and ".png" has 4, so 16 come off the length. For the
        // name above, 36 characters leave 20 from position 12: "screen-ObjectPlacing". This relies
        // on frame numbers of five digits.
        const std::string reason = name.substr(12, name.size() - 16);
        // Files come in no fixed order, but zero-padded numbers make the smallest path the
        // earliest frame. The count must be asked first: found[reason] would insert an empty path,
        // and no path sorts before that, so a new reason would never get its file.
        if (!found.count(reason) || entry.path() < found[reason]) found[reason] = entry.path();
    }
    return found;
}

// Loads the snapshot from disk and passes it to the check that works on a picture in memory.
void CheckGolden(const fs::path& actualFile, const std::string& golden) {
    TestSupport::CheckGolden(LoadPicture(actualFile), golden);
}

// Name starts the file names of the references and also names the test case. Reasons lists the
// snapshots that must exist and match; others that the run takes are not compared.
struct Journey {
    const char* Name;
    const char* Arguments;
    std::vector<std::string> Reasons;
};

class Golden : public ::testing::TestWithParam<Journey> {};

TEST_P(Golden, SnapshotsOfTheDefaultJourneyMatchTheReferences) {
    const Journey& journey = GetParam();
    TestSupport::TempFolder folder;
    const RunOutcome run =
        Viewer(std::string(journey.Arguments) + " --snapshot-scale 0.25 --snapshots '" + folder.File("shots") + "'", folder);
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const auto shots = ByReason(folder.File("shots"));
    for (const std::string& reason : journey.Reasons) {
        ASSERT_TRUE(shots.count(reason)) << "no snapshot " << reason;
        // The reference is named after journey and reason, as in
        // "android-czech-screen-Presentation".
        CheckGolden(shots.at(reason), std::string(journey.Name) + "-" + reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, Golden,
    ::testing::Values(Journey{"android", "--platform android", {"screen-ObjectPlacing", "screen-Presentation", "end"}},
                      Journey{"ios", "--platform ios", {"screen-ObjectPlacing", "screen-Presentation"}},
                      Journey{"android-czech", "--platform android --language Czech", {"screen-Presentation"}}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so
        // "android-czech" becomes "android_czech". The reference files keep the hyphen.
        std::string name = info.param.Name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(Snapshots, TheSameRunTwiceGivesTheSameBytes) {
    TestSupport::TempFolder folder;
    for (const char* shots : {"a", "b"})
        ASSERT_EQ(Viewer(std::string("--snapshot-scale 0.25 --snapshots '") + folder.File(shots) + "'", folder).Status, 0);
    const auto a = ByReason(folder.File("a"));
    const auto b = ByReason(folder.File("b"));
    // Without a lower bound, two runs that took no pictures at all would count as equal.
    ASSERT_GE(a.size(), 4u);
    ASSERT_EQ(a.size(), b.size());
    // The sizes are equal and b.at throws for a reason that b lacks, so the loop also proves that
    // both runs have the same reasons.
    for (const auto& [reason, file] : a) {
        std::ifstream fa(file, std::ios::binary), fb(b.at(reason), std::ios::binary);
        const std::string ba((std::istreambuf_iterator<char>(fa)), {}), bb((std::istreambuf_iterator<char>(fb)), {});
        // Two files that could not be read would both give empty strings and pass the comparison
        // below.
        EXPECT_FALSE(ba.empty());
        EXPECT_EQ(ba, bb) << reason;
    }
}

TEST(Snapshots, PicturesThatCannotBeTakenAreOneLineErrorsAndARunWithoutThemNeedsNoEgl) {
    TestSupport::TempFolder folder;
    // A room whose poster picture is not there.
    std::ifstream room(fs::path(ORVANTO_SOURCE_DIR) / "resources/ar/room.environment.json");
    std::stringstream text;
    text << room.rdbuf();
    // Only the JSON is copied into the temporary folder, without the picture it refers to.
    const std::string environment = folder.Write("room.environment.json", text.str()).string();
    // An ordinary file stands where a parent folder is needed, so making "sub" below it fails
    // whatever rights the user has.
    const fs::path file = folder.Write("not-a-folder", "x");
    // The GL vendor-neutral loader reads this variable to find EGL implementations. A path that
    // does not exist leaves it with none, as on a machine without EGL.
    const std::string noEgl = "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json";
    const struct {
        std::string Arguments;
        std::string Environment;
        std::string Says;
    } cases[] = {
        {"--environment '" + environment + "' --snapshots '" + folder.File("a") + "'", "",
         "poster.ppm: the picture file cannot be opened"},
        {"--snapshots '" + (file / "sub").string() + "'", "", "the snapshot folder cannot be made"},
        {"--snapshots '" + folder.File("b") + "'", noEgl, "EGL cannot start"},
        {"--report '" + folder.File("r.html") + "'", noEgl, "EGL cannot start"},
    };
    for (const auto& c : cases) {
        const RunOutcome run = Viewer(c.Arguments, folder, c.Environment);
        EXPECT_NE(run.Status, 0) << c.Arguments;
        EXPECT_THAT(run.Errors, HasSubstr(c.Says)) << c.Arguments;
        // Exactly one newline means one complete line, with no further messages around it.
        EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
    }
    // The report run that failed must not leave a page behind.
    EXPECT_FALSE(fs::exists(folder.File("r.html")));
    // Neither run asks for pictures, so missing EGL and a missing poster must not stop them.
    EXPECT_EQ(Viewer("--scenario none --frames 30", folder, noEgl).Status, 0);
    EXPECT_EQ(Viewer("--scenario none --environment '" + environment + "' --frames 30", folder).Status, 0);
}

TEST(Report, IsOneSelfContainedPageWithThePicturesAtTheirFrames) {
    TestSupport::TempFolder folder;
    const RunOutcome run = Viewer("--snapshot-scale 0.2 --report '" + folder.File("run.html") + "'", folder);
    ASSERT_EQ(run.Status, 0) << run.Errors;
    std::ifstream in(folder.File("run.html"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string html = text.str();
    EXPECT_THAT(html, HasSubstr("<!DOCTYPE html>"));
    EXPECT_THAT(html, HasSubstr("data:image/png;base64,iVBORw0KGgo")); // a PNG's signature
    // Pictures have to be embedded as data, so no source may point to the network or to a local
    // file.
    EXPECT_EQ(html.find("src=\"http"), std::string::npos);
    EXPECT_EQ(html.find("src=\"file"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // One sample from each section and event kind is enough to show that the page was filled in.
    for (const char* part : {"Timeline", "screen-ObjectPlacing", "AssetBundlePlaced", "Meeting record", "StartTime",
                             "Device journal", "quit requested", "Log ("})
        EXPECT_THAT(html, HasSubstr(part));
    // The placing picture comes after the event that changed the screen.
    EXPECT_LT(html.find(">ObjectPlacing<"), html.find("alt=\"screen-ObjectPlacing\""));
    EXPECT_FALSE(fs::exists(folder.File("shots"))); // nothing written but the report
}

} // namespace
