// The meeting file of a whole visit as the main app reads it: the C# peer (record_peer.cs,
// compiled with mono at test time) reads "meeting.info" after the hand-over, after the return to
// the main app and after the quit, and must see the start kept, each end, and the device's
// location, exactly as the viewer recorded them.
#include "content/asset_bundle_info_reader.h"
#include "controller/game_manager.h"
#include "platform/async/run_until_complete.h"
#include "platform/bundle/package_builder.h"
#include "platform/device/device_simulation.h"
#include "platform/device/installed_apps.h"
#include "tests/controller/viewer_fixture.h"
#include "tests/interop/record_peer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Platform::WallClock;

using TestSupport::ShellQuote;

// How the peer prints a date: UTC ticks / offset minutes.
std::string Date(std::int64_t utcTicks) { return std::to_string(utcTicks) + "/60"; }

TEST(MeetingJourneyInterop, TheMainAppReadsTheStartAndBothEndsWithTheLocation) {
    TestSupport::TempFolder scratch("orvanto-interop");
    const std::string peer = scratch.File("ViewerRecordLib.exe");
    ASSERT_EQ(InteropTest::BuildPeer(peer), "");

    ViewerTest::Viewer v({.Platform = Platform::RuntimePlatform::Android, .InitializeAfterFrames = 1});
    Platform::ResetDeviceSimulation();
    Platform::InstalledApps::SetInstalled("com.orvanto.presenter", {}, true);
    v.Frame();
    const std::string folder = v.Controller->WorkingPath();
    const auto theyRead = [&] {
        // The main app reads while the viewer is away: a copy, so that nothing holds the file.
        const std::string copy = scratch.File("meeting-copy.info");
        fs::copy_file(fs::path(folder) / "meeting.info", copy, fs::copy_options::overwrite_existing);
        const auto read = InteropTest::RunPeer(peer, "read " + ShellQuote(copy));
        EXPECT_EQ(read.Status, 0) << read.Output;
        return InteropTest::WithoutLineEnds(read.Output);
    };

    const std::int64_t started = WallClock::TicksFromUtc(2020, 1, 1, 10, 0);
    WallClock::Fix({started, 60});
    fs::create_directories(folder); // the main app's folder, made by the main app
    const std::string package = (fs::path(folder) / "testpackage").string();
    const auto bytes = Platform::BuildPackage(nlohmann::json::parse(R"({"name": "orvantoexample",
        "meshes": [{"name": "box", "type": "box", "size": [1, 1, 1]}], "nodes": [{"name": "orvantoexample", "mesh": "box"}]})"));
    std::ofstream(package, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Platform::RunUntilComplete(Orvanto::AR::AssetBundleInfoReader::WriteInfoFile(
        Orvanto::XR::AssetBundleInfo(package, "orvantoexample", 2), folder, "save.dat"));
    v.Step("focus");
    ASSERT_TRUE(v.FramesUntil([&] { return v.Controller->AssetBundleLoaded(); }));
    ASSERT_TRUE(
        v.FramesUntil([] { return Platform::LocationService::Instance().Status() == Platform::LocationServiceStatus::Running; }));
    v.Frame();
    EXPECT_EQ(theyRead(), "MeetingInfo " + Date(started) + " " + Date(started) + " null");

    // The peer prints Longitude, Latitude, then the two accuracies.
    const std::string location = "14.4378,50.0755,8,12";
    const std::int64_t returned = WallClock::TicksFromUtc(2020, 1, 1, 10, 45);
    WallClock::Fix({returned, 60});
    Platform::RunUntilComplete(v.Controller->BackToOVTApp());
    EXPECT_EQ(theyRead(), "MeetingInfo " + Date(started) + " " + Date(returned) + " " + location);

    const std::int64_t quit = WallClock::TicksFromUtc(2020, 1, 1, 11, 5);
    WallClock::Fix({quit, 60});
    v.m_Runtime.BroadcastQuit();
    EXPECT_EQ(theyRead(), "MeetingInfo " + Date(started) + " " + Date(quit) + " " + location);
}

} // namespace
