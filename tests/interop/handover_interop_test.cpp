// The hand-over with the main app's own serializer on both ends: the C# peer (record_peer.cs,
// compiled with mono at test time) writes "save.dat", the built viewer consumes it, loads the
// package and records the meeting start, and the peer reads "meeting.info" back.
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct RunResult {
    int Status = -1;
    std::string Out;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

RunResult Shell(const std::string& command) {
    RunResult r;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
    if (!pipe) return r;
    std::array<char, 4096> buffer{};
    while (auto n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) r.Out.append(buffer.data(), n);
    r.Status = ::pclose(pipe.release());
    return r;
}

fs::path FindFile(const fs::path& root, const std::string& name) {
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().filename() == name) return entry.path();
    return {};
}

TEST(HandOverInterop, TheMainAppsInfoFileIsConsumedAndItReadsTheMeetingRecord) {
    TestSupport::TempFolder folder("orvanto-interop");
    const std::string peer = folder.File("ViewerRecordLib.exe");
    const RunResult built =
        Shell("mcs -nologo -out:" + Quote(peer) + " " + Quote(ORVANTO_SOURCE_DIR "/tests/interop/record_peer.cs"));
    ASSERT_EQ(built.Status, 0) << "mcs failed (install mono-mcs): " << built.Out;
    const std::string viewer = std::string(ORVANTO_BINARY_DIR) + "/app/orvanto-viewer";
    const std::string package = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets/android/orvantoexample";

    // The package goes into the working folder as the main app would put it; then the peer
    // writes the info file for it, replacing the one the handover command wrote.
    const std::string device = folder.File("device");
    const RunResult handover = Shell(Quote(viewer) + " handover --device-root " + Quote(device) + " --platform android " +
                                     Quote(package) + " --name orvantoexample --version 1");
    ASSERT_EQ(handover.Status, 0) << handover.Out;
    const fs::path info = FindFile(device, "save.dat");
    ASSERT_FALSE(info.empty()) << handover.Out;
    const fs::path working = info.parent_path();
    const RunResult wrote = Shell("mono " + Quote(peer) + " write-info orvantoexample " +
                                  Quote((working / "orvantoexample").string()) + " 7 " + Quote(info.string()));
    ASSERT_EQ(wrote.Status, 0) << wrote.Out;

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
    const RunResult run = Shell(Quote(viewer) + " run --platform android --device-root " + Quote(device) + " --scenario " +
                                Quote(scenario.string()));
    ASSERT_EQ(run.Status, 0) << run.Out;

    const RunResult read = Shell("mono " + Quote(peer) + " read " + Quote((working / "meeting.info").string()));
    ASSERT_EQ(read.Status, 0) << read.Out;
    EXPECT_THAT(read.Out, StartsWith("MeetingInfo")) << read.Out;
}

} // namespace
