// The hand-over with the main app's own serializer on both ends: the C# peer (record_peer.cs,
// compiled with mono at test time) writes "save.dat", the built viewer consumes it, loads the
// package and records the meeting start, and the peer reads "meeting.info" back.
#include "tests/interop/record_peer.h"
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using InteropTest::RunPeer;
using TestSupport::RunViewer;
using TestSupport::ShellQuote;
using Outcome = TestSupport::CommandOutcome;

fs::path FindFile(const fs::path& root, const std::string& name) {
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().filename() == name) return entry.path();
    return {};
}

TEST(HandOverInterop, TheMainAppsInfoFileIsConsumedAndItReadsTheMeetingRecord) {
    TestSupport::TempFolder folder("orvanto-interop");
    const std::string peer = folder.File("ViewerRecordLib.exe");
    ASSERT_EQ(InteropTest::BuildPeer(peer), "");
    const std::string package = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets/android/orvantoexample";

    // The package goes into the working folder as the main app would put it; then the peer
    // writes the info file for it, replacing the one the handover command wrote.
    const std::string device = folder.File("device");
    const Outcome handover = RunViewer("handover --device-root " + ShellQuote(device) + " --platform android " +
                                       ShellQuote(package) + " --name orvantoexample --version 1");
    ASSERT_EQ(handover.Status, 0) << handover.Output;
    const fs::path info = FindFile(device, "save.dat");
    ASSERT_FALSE(info.empty()) << handover.Output;
    const fs::path working = info.parent_path();
    const Outcome wrote = RunPeer(peer, "write-info orvantoexample " + ShellQuote((working / "orvantoexample").string()) + " 7 " +
                                            ShellQuote(info.string()));
    ASSERT_EQ(wrote.Status, 0) << wrote.Output;

    const fs::path scenario = folder.Write("s.json", R"([
        {"do": "wait", "state": "SurfaceSearching", "timeout": 5},
        {"do": "expectEvent", "event": "OpenedFromOrvantoApp"},
        {"do": "expectFile", "file": "save.dat", "exists": false},
        {"do": "expectFile", "file": "meeting.info"},
        {"do": "wait", "state": "ObjectPlacing", "timeout": 10},
        {"do": "wait", "seconds": 0.5},
        {"do": "tap", "world": [0, 0, 0.5]},
        {"do": "expectEvent", "event": "ChangeInfoText", "string": "orvantoexample - ver. 7"},
        {"do": "quit"}
    ])");
    const Outcome run =
        RunViewer("run --platform android --device-root " + ShellQuote(device) + " --scenario " + ShellQuote(scenario.string()));
    ASSERT_EQ(run.Status, 0) << run.Output;

    const Outcome read = RunPeer(peer, "read " + ShellQuote((working / "meeting.info").string()));
    ASSERT_EQ(read.Status, 0) << read.Output;
    EXPECT_THAT(read.Output, StartsWith("MeetingInfo")) << read.Output;
}

} // namespace
