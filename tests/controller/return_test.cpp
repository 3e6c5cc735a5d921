// The returning half of the contract on real files: the meeting end written on the return and on
// the quit (with the simulated device's location), the main app opened on each platform, and the
// example content installed and loaded when the viewer was started on its own.
#include "controller/game_manager.h"

#include "content/asset_bundle_info_reader.h"
#include "platform/app/device_journal.h"
#include "platform/async/run_until_complete.h"
#include "platform/async/worker_pool.h"
#include "platform/bundle/package_builder.h"
#include "platform/device/android_bridge.h"
#include "platform/device/device_simulation.h"
#include "platform/device/installed_apps.h"
#include "storage/file_handler.h"
#include "storage/meeting_info.h"
#include "storage/meeting_info_handler.h"
#include "viewer_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace ViewerTest;
using Orvanto::XR::AssetBundleInfo;
using Orvanto::XR::DateTimeOffset;
using Orvanto::XR::MeetingInfo;
using Platform::DeviceJournal;
using Platform::RuntimePlatform;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
namespace fs = std::filesystem;

// No test here sets a location, so these must equal what the simulated device reports by itself.
// ExpectLocation compares them for exact equality.
const Platform::LocationInfo k_Prague{50.0755f, 14.4378f, 235.0f, 8.0f, 12.0f, 0.0};

// Builds the package in memory. Its name is also the asset name in the hand-over's descriptor and
// the name the example test expects from GetAssetBundleName.
std::vector<std::uint8_t> Package() {
    return Platform::BuildPackage(nlohmann::json::parse(R"({"name": "orvantoexample",
        "meshes": [{"name": "box", "type": "box", "size": [1, 1, 1]}], "nodes": [{"name": "orvantoexample", "mesh": "box"}]})"));
}

// Parent folders are made first because an ofstream does not create them. The stream is a
// temporary, closed at the end of its statement, so the file is complete on disk when this
// returns.
void WriteFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The main app's hand-over into the controller's working folder.
void HandOverForReturn(const std::string& folder) {
    const std::string package = (fs::path(folder) / "testpackage").string();
    // The package is in place before the descriptor that names it, so a viewer that finds the
    // descriptor also finds the content.
    WriteFile(package, Package());
    Platform::RunUntilComplete(
        AssetBundleInfoReader::WriteInfoFile(AssetBundleInfo(package, "orvantoexample", 2), folder, "save.dat"));
}

// Reads the meeting record back from disk. A missing file throws, which gtest reports as a failure
// of the calling test, so callers need no check of their own.
MeetingInfo Record(const std::string& folder) {
    auto object = Platform::RunUntilComplete(FileHandler::LoadFileAsync((fs::path(folder) / "meeting.info").string()));
    if (!object) throw std::runtime_error("no meeting.info");
    return MeetingInfo::FromNrbf(*object);
}

void ExpectLocation(const MeetingInfo& record, const Platform::LocationInfo& where) {
    // A missing location leaves only this helper, before the dereferences below; the calling test
    // goes on with its next line.
    ASSERT_TRUE(record.LocationInfo);
    EXPECT_EQ(record.LocationInfo->Latitude, where.Latitude);
    EXPECT_EQ(record.LocationInfo->Longitude, where.Longitude);
    EXPECT_EQ(record.LocationInfo->HorizontalAccuracy, where.HorizontalAccuracy);
    EXPECT_EQ(record.LocationInfo->VerticalAccuracy, where.VerticalAccuracy);
}

struct ReturnViewer {
    explicit ReturnViewer(ViewerOptions options) : V(options) {
        // Runs after V is built but before its first frame, so the controller starts on a freshly
        // reset device. Tests that install an app do so after this constructor, or the reset would
        // come after their setting.
        Platform::ResetDeviceSimulation();
        V.Frame(); // the controller starts: working path, hand-over load
        Folder = V.Controller->WorkingPath();
    }
    // Hands over, loads, and lets the location service deliver its first fix.
    void HandOverAndWaitForLocation() {
        // The files must be on disk before the focus step, which is what makes the running viewer
        // look for a hand-over. The assertions below leave only this method, not the test that
        // called it.
        HandOverForReturn(Folder);
        V.Step("focus");
        ASSERT_TRUE(V.FramesUntil([&] { return V.Controller->AssetBundleLoaded(); }));
        ASSERT_TRUE(V.FramesUntil(
            [] { return Platform::LocationService::Instance().Status() == Platform::LocationServiceStatus::Running; }));
        // The first frame that begins with the service already seen as Running.
        V.Frame();
    }
    Viewer V;
    std::string Folder;
};

TEST(Return, TheReturnAndTheQuitRecordTheEndWithTheLocationAndKeepTheStart) {
    ReturnViewer r({.Platform = RuntimePlatform::Android, .InitializeAfterFrames = 1});
    // With the main app installed the return starts it directly; without it Android gets the store
    // page, as a later test shows.
    Platform::InstalledApps::SetInstalled("com.orvanto.presenter", {}, true);
    r.HandOverAndWaitForLocation();
    // The record as loading left it. Its start time is the reference for both later records.
    const MeetingInfo started = Record(r.Folder);
    // Drops what start-up and loading journalled, so that the exact list below holds the lines of
    // the return alone.
    DeviceJournal::Instance().Clear();

    // A fixed clock makes the end time comparable for equality: Now() read after the return gives
    // the same value as it gave during it.
    Platform::WallClock::Fix({Platform::WallClock::TicksFromUtc(2020, 1, 1, 11, 30), 60});
    Platform::RunUntilComplete(r.V.Controller->BackToOVTApp());
    const MeetingInfo returned = Record(r.Folder);
    // Writing the end must keep the start already in the file, not replace the record with a new
    // one.
    EXPECT_EQ(returned.StartTime, started.StartTime);
    EXPECT_EQ(returned.EndTime, DateTimeOffset::FromLocal(Platform::WallClock::Now()));
    ExpectLocation(returned, k_Prague);
    EXPECT_THAT(r.V.Transcript, Contains("LoadingScreen"));
    // ElementsAre also fixes the order: the location service is stopped before the other app
    // opens, and nothing else is journalled.
    EXPECT_THAT(DeviceJournal::Instance().Lines(), ElementsAre("location service stopped", "app opened: com.orvanto.presenter"));
    // The handles used over the bridge to open the app must all be released again.
    EXPECT_EQ(Platform::SimulatedBridge()->LiveHandles(), 0u);
    // Clearing may take further frames after BackToOVTApp has completed, hence the loop.
    ASSERT_TRUE(r.V.FramesUntil([&] { return !r.V.Handler->LoadedAssetBundleInfo(); })) << "the content is cleared";

    // The quit afterwards: a second end, the location the stopped service still holds.
    Platform::WallClock::Fix({Platform::WallClock::TicksFromUtc(2020, 1, 1, 11, 45), 60});
    // The clock now stands 15 minutes later than at the return, so a record left over from the
    // return would fail the end time check.
    r.V.m_Runtime.BroadcastQuit();
    const MeetingInfo quit = Record(r.Folder); // written before the quit handler returned
    EXPECT_EQ(quit.StartTime, started.StartTime);
    EXPECT_EQ(quit.EndTime, DateTimeOffset::FromLocal(Platform::WallClock::Now()));
    ExpectLocation(quit, k_Prague);
}

// InitializeAfterFrames is left out here, unlike in the test above, and the service is still
// initialising when the viewer returns.
TEST(Return, WhileTheLocationServiceInitialisesTheEndHasAnAllZeroLocation) {
    ReturnViewer r({.Platform = RuntimePlatform::WindowsEditor});
    HandOverForReturn(r.Folder);
    r.V.Step("focus");
    ASSERT_TRUE(r.V.FramesUntil([&] { return !r.V.Controller->AssetBundleIsLoading(); }));
    ASSERT_EQ(Platform::LocationService::Instance().Status(), Platform::LocationServiceStatus::Initializing);
    Platform::RunUntilComplete(r.V.Controller->BackToOVTApp());
    // A location is still written, only with zero values: ExpectLocation first demands that it is
    // present, then compares it with a value-initialised one.
    ExpectLocation(Record(r.Folder), Platform::LocationInfo{});
    EXPECT_TRUE(r.V.Log.Contains("Unable to determine device location"));
    // Not a phone: nothing is opened.
    EXPECT_EQ(DeviceJournal::Instance().Count("StartActivity"), 0u);
    EXPECT_EQ(DeviceJournal::Instance().Count("OpenURL"), 0u);
}

TEST(Return, AndroidWithoutTheMainAppOpensItsStorePageAndTestingOpensTheTestPackage) {
    {
        // The inner block destroys this viewer before the next is built, as both work on the same
        // simulated device and journal.
        ReturnViewer r({.Platform = RuntimePlatform::Android});
        Platform::RunUntilComplete(r.V.Controller->BackToOVTApp());
        EXPECT_THAT(DeviceJournal::Instance().Details("OpenURL"), ElementsAre("market://details?id=com.orvanto.presenter"));
        EXPECT_TRUE(r.V.Log.Contains("Opening URL: market://details?id=com.orvanto.presenter"));
    }
    // Testing selects another package name, so the app installed below must carry the ".test"
    // suffix to be found.
    ReturnViewer r({.Platform = RuntimePlatform::Android, .Testing = true});
    Platform::InstalledApps::SetInstalled("com.orvanto.presenter.test", {}, true);
    Platform::RunUntilComplete(r.V.Controller->BackToOVTApp());
    EXPECT_THAT(DeviceJournal::Instance().Details("StartActivity"), ElementsAre("com.orvanto.presenter.test"));
}

TEST(Return, IOsOpensTheUrlSchemeWithTheDataFolder) {
    ReturnViewer r({.Platform = RuntimePlatform::IPhonePlayer});
    Platform::RunUntilComplete(r.V.Controller->BackToOVTApp());
    const auto urls = DeviceJournal::Instance().Details("OpenURL");
    // Guards the index below. Just the first opened URL is checked, so later ones would not fail
    // the test.
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls[0], "orvantopresenter:?path=" + Platform::Application::PersistentDataPath());
}

TEST(Example, TryingTheExampleInstallsAndLoadsItWithoutAMeetingStart) {
    ReturnViewer r({.Platform = RuntimePlatform::WindowsEditor, .InitializeAfterFrames = 1});
    // The start-up search for a hand-over has to end first, with its error event, so that it
    // cannot mix with the example's own load.
    ASSERT_TRUE(r.V.FramesUntil([&] { return !r.V.Controller->AssetBundleIsLoading(); }));
    ASSERT_THAT(r.V.Transcript, Contains("OpenedFromOrvantoApp Error")) << "started on its own";
    // The example is read from a subfolder named for the platform; the Windows editor uses
    // "windows".
    WriteFile(fs::path(Platform::Application::StreamingAssetsFolder()) / "windows/orvantoexample", Package());
    r.V.Transcript.clear();

    Platform::RunUntilComplete(r.V.Controller->TryOVTAR());
    const std::string installed = Platform::Application::PersistentDataPath() + "/AssetBundles/orvantoexample";
    EXPECT_TRUE(fs::exists(installed));
    // An exact list: the opening event without " Error", then the load from the installed copy
    // rather than from the streaming assets.
    EXPECT_THAT(r.V.Transcript, ElementsAre("OpenedFromOrvantoApp", "log Loading asset bundle from path: " + installed))
        << "no state events: the state already is LoadingContent";
    ASSERT_TRUE(r.V.FramesUntil([&] { return r.V.Controller->State() == AppState::SurfaceSearching; }));
    EXPECT_FALSE(fs::exists(fs::path(r.Folder) / "meeting.info")) << "no meeting start for the example";
    EXPECT_FALSE(r.V.Log.Contains("Saving meeting start time"));
    ASSERT_TRUE(r.V.Handler->LoadedAssetBundleInfo());
    EXPECT_EQ(r.V.Handler->GetAssetBundleName(), "orvantoexample");
    // The example has version 0, whereas the hand-over in this file carries 2.
    EXPECT_EQ(r.V.Handler->GetAssetBundleVersion(), 0);
}

TEST(Example, NoDescriptorIsReportedInLoadingContent) {
    ReturnViewer r({.Platform = RuntimePlatform::WindowsEditor});
    // An empty descriptor is accepted: it gives a log line and leaves the state alone.
    r.V.Controller->LoadExampleContent(std::nullopt);
    EXPECT_EQ(r.V.Controller->State(), AppState::LoadingContent);
    EXPECT_TRUE(r.V.Log.Contains("<color=red>Info file for example content not created</color>"));
}

} // namespace

namespace {

// A quit whose meeting write cannot finish (every worker busy) is held two seconds, then goes on
// and says so; the write still lands afterwards.
TEST(Quit, TheHoldIsBoundedAndItsEndIsLogged) {
    ReturnViewer r({.Platform = RuntimePlatform::WindowsEditor});
    HandOverForReturn(r.Folder);
    r.V.Step("focus");
    ASSERT_TRUE(r.V.FramesUntil([&] { return !r.V.Controller->AssetBundleIsLoading(); }));
    // Waits for the write of the meeting start, so that the end is the one write still open when
    // the workers are blocked.
    Platform::RunUntilComplete(Orvanto::XR::MeetingInfoHandler::Flush((fs::path(r.Folder) / "meeting.info").string()));
    ASSERT_TRUE(fs::exists(fs::path(r.Folder) / "meeting.info"));

    auto& pool = Platform::WorkerPool::Instance();
    // One sleeping task per thread keeps the whole pool busy for 2600 ms, longer than the 2000 ms
    // a quit waits.
    for (std::size_t i = 0; i < pool.ThreadCount(); ++i)
        pool.Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(2600)); });
    const auto before = std::chrono::steady_clock::now();
    r.V.m_Runtime.BroadcastQuit();
    const auto held = std::chrono::steady_clock::now() - before;
    // The lower bound leaves 100 ms of tolerance below the 2000 ms hold. The upper one stays under
    // the workers' 2600 ms, so a quit that waited for them to wake would fail.
    EXPECT_GE(held, std::chrono::milliseconds(1900));
    EXPECT_LT(held, std::chrono::milliseconds(2500));
    EXPECT_TRUE(r.V.Log.Contains("The meeting end was still being written when the viewer quit (waited 2000 ms)"));
    // Lets the workers wake and the late write land before the file is read.
    Platform::RunUntilComplete(Orvanto::XR::MeetingInfoHandler::Flush((fs::path(r.Folder) / "meeting.info").string()));
    EXPECT_TRUE(Record(r.Folder).LocationInfo) << "the end record still arrives";
}

} // namespace

namespace {

// Enters a folder for the length of a scope.
class CurrentFolder {
public:
    // The current folder belongs to the whole process. The old one is stored before the change; if
    // the change throws, the destructor does not run and nothing needs restoring.
    explicit CurrentFolder(const fs::path& folder) : m_Before(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(m_Before); }

private:
    fs::path m_Before;
};

// A quit before the controller started (Android still waiting for its permissions) knows no
// working folder: nothing is written, not even a bare "meeting.info" in the process's current
// folder, and one line says why.
TEST(Quit, BeforeTheControllerStartedNothingIsWritten) {
    // Declared before the folder guard, so the guard leaves this folder before it is removed.
    TestSupport::TempFolder elsewhere("orvanto-cwd");
    const DateTimeOffset start = DateTimeOffset::FromLocal({Platform::WallClock::TicksFromUtc(2019, 6, 1, 8), 60});
    // A file with known content sits where a bare "meeting.info" would land, so that overwriting
    // it shows up as a difference.
    Platform::RunUntilComplete(FileHandler::SaveFileAsync(elsewhere.File("meeting.info"), MeetingInfo(start, start)));
    const std::string before = elsewhere.Read("meeting.info");
    ASSERT_FALSE(before.empty());
    CurrentFolder inside(elsewhere.Path());

    // A plain Viewer, because ReturnViewer would run a frame before the permission policy below is
    // set.
    Viewer v({.Platform = RuntimePlatform::Android});
    Platform::Android::Permission::SetDefaultPolicy(Platform::Android::PermissionPolicy::Denied());
    v.Frame(3);
    ASSERT_TRUE(v.Controller->PermissionHandling());
    ASSERT_FALSE(v.Controller->IsInitialized());
    v.m_Runtime.BroadcastQuit();
    // A write wrongly started by the quit would land here, before the comparison.
    TestSupport::RunUntilIdle();

    EXPECT_EQ(elsewhere.Read("meeting.info"), before) << "the file outside the device is untouched";
    const auto lines = v.Log.Texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "<color=yellow>The meeting end is not recorded: no working folder is known</color>"),
              1);
    EXPECT_FALSE(v.Log.Contains("Saving meeting end time"));
}

} // namespace
