// The hand-over end to end on real files: the main app's "save.dat" written by WriteInfoFile in a
// temporary working folder, the package loaded through the real importer and libcurl, the
// meeting start written, the viewer started on its own, and the return from the background.
#include "controller/game_manager.h"

#include "content/asset_bundle_info_reader.h"
#include "platform/async/run_until_complete.h"
#include "platform/bundle/package_builder.h"
#include "storage/file_handler.h"
#include "storage/meeting_info.h"
#include "viewer_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace ViewerTest;
using Orvanto::XR::AssetBundleInfo;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// The node is called "presentation" because HandOver writes that same name into the info file, so
// the two change together. The "name" at the top is what the info text shows: the awkward-name
// test below still expects 'testpackage - ver. 7' for a file called "Offer 2024.glb".
nlohmann::json PackageDescription() {
    return nlohmann::json::parse(R"({
        "name": "testpackage",
        "meshes": [{"name": "box", "type": "box", "size": [1, 1, 1]}],
        "materials": [{"name": "red", "color": [1, 0, 0, 1]}],
        "nodes": [{"name": "presentation", "mesh": "box", "materials": ["red"]}]
    })");
}

// What the main app does: copy the package into the working folder and write "save.dat" for it.
std::string HandOver(const std::string& workingFolder, int version = 7, bool writePackage = true,
                     const std::string& packageFile = "testpackage") {
    fs::create_directories(workingFolder);
    const std::string package = (fs::path(workingFolder) / packageFile).string();
    // Without this step the info file still names the package path, but nothing lies there. The
    // missing-package test uses that to make the load fail after a good read of "save.dat".
    if (writePackage) {
        const auto bytes = Platform::BuildPackage(PackageDescription());
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before "save.dat" is written. An info file therefore never points at a half-written
        // package.
        std::ofstream(package, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Blocks until the write is done, so a frame or focus step right after HandOver finds a whole
    // info file.
    Platform::RunUntilComplete(
        AssetBundleInfoReader::WriteInfoFile(AssetBundleInfo(package, "presentation", version), workingFolder, "save.dat"));
    return package;
}

// The path depends on DeviceRoot, which the Viewer's constructor sets up, so call this only once a
// Viewer exists. It has to match the working folder the controller uses on WindowsEditor, the
// fixture's default platform.
std::string EditorWorkingFolder() {
    return (fs::path(Platform::Application::DeviceRoot()) / "Users/user/AppData/LocalLow/Orvanto/OrvantoPresenter").string();
}

// Counts the lines that contain the part, not its occurrences: a line holding it twice counts
// once.
std::size_t Count(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

class HandOverTest : public ::testing::Test {
protected:
    // The tracker reports ready after one frame and finds a surface after five, so these tests
    // pass through the states without raising tracker events themselves. As a member, the viewer
    // is built anew for each test.
    Viewer m_Viewer{{.InitializeAfterFrames = 1, .SurfaceAfterFrames = 5}};
    GameManager& Controller() { return *m_Viewer.Controller; }
};

TEST_F(HandOverTest, AHandOverIsLoadedPlacedAndRecordedThenReplacedFromTheBackground) {
    const std::string folder = EditorWorkingFolder();
    const std::string package = HandOver(folder);
    // ElementsAre below compares the whole transcript, so anything recorded during setup has to go
    // before the first frame.
    m_Viewer.Transcript.clear();

    m_Viewer.Frame();
    EXPECT_EQ(Controller().State(), AppState::LoadingContent);
    EXPECT_TRUE(Controller().AssetBundleIsLoading());
    ASSERT_TRUE(m_Viewer.FramesUntil([&] { return Controller().State() == AppState::SurfaceSearching; }));
    EXPECT_FALSE(Controller().AssetBundleIsLoading()) << "cleared by AssetBundleLoaded";
    // Tracker calls reach the transcript only with the next recorded line or an explicit flush.
    // Without this one, the two visibility calls made after the last event would be missing.
    m_Viewer.FlushTracker();
    // The order matters here: the plane and point cloud visuals go off before the content loads
    // and come back only once the surface search begins.
    EXPECT_THAT(m_Viewer.Transcript,
                ElementsAre("tracker ToggleLightingSimulation(false)", "ChangeInfoText ''", "LoadingScreen bool",
                            "tracker SetDetectedPlaneVisualizersVisibility(false)", "tracker SetPointCloudVisibility(false)",
                            "OpenedFromOrvantoApp", "log Loading asset bundle from path: " + package, "SurfraceSearching",
                            "tracker SetDetectedPlaneVisualizersVisibility(true)", "tracker SetPointCloudVisibility(true)"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "save.dat")) << "the info file is consumed";

    // The meeting start, with the device's local time.
    auto meeting = Platform::RunUntilComplete(FileHandler::LoadFileAsync((fs::path(folder) / "meeting.info").string()));
    // An assertion that stops the test, because the next line dereferences the result.
    ASSERT_NE(meeting, nullptr);
    const auto record = Orvanto::XR::MeetingInfo::FromNrbf(*meeting);
    // Exact equality works because the fixture holds the wall clock still. With a running clock
    // the record and this check would read different times.
    EXPECT_EQ(record.StartTime, Orvanto::XR::DateTimeOffset::FromLocal(Platform::WallClock::Now()));
    // Until a return or a quit writes the real end, the record carries the start in both fields.
    EXPECT_EQ(record.EndTime, record.StartTime);

    // The tracker finds a surface; a tap places the presentation.
    ASSERT_TRUE(m_Viewer.FramesUntil([&] { return Controller().State() == AppState::ObjectPlacing; }));
    Platform::Input::TouchDown(0, {540.0f, 960.0f});
    ASSERT_TRUE(m_Viewer.FramesUntil([&] { return Controller().State() == AppState::Presentation; }));
    EXPECT_THAT(m_Viewer.Transcript, Contains("ChangeInfoText 'testpackage - ver. 7'"));
    // Taken while the placed instance is alive. The reference tests false once its object is
    // destroyed, which is how the end of this test sees that the old instance has gone.
    Platform::Ref<Platform::SceneObject> clone = m_Viewer.Handler->GetPresentationObject()->GetRef();
    EXPECT_EQ(clone->Parent(), &m_Viewer.Handler->GameObject());
    Platform::Input::TouchUp(0);

    // Back from the background with no new hand-over: the presentation is kept and placed anew,
    // even before the tracker reports again.
    m_Viewer.Frame();
    m_Viewer.FlushTracker();
    m_Viewer.Transcript.clear();
    m_Viewer.Step("focus");
    ASSERT_TRUE(m_Viewer.FramesUntil([&] { return !Controller().AssetBundleIsLoading(); }));
    m_Viewer.FlushTracker();
    // Two passes follow each other: the reset, up to the focus log line, then the look for a new
    // hand-over. That finds no "save.dat", but content is still held, so the list has no loading
    // line and goes straight to the surface search.
    EXPECT_THAT(m_Viewer.Transcript,
                ElementsAre("> focus", "ChangeInfoText ''", "LoadingScreen bool", "LoadingScreen", "tracker ResetTracker()",
                            "log OnApplicationFocus(true)", "ChangeInfoText ''", "LoadingScreen bool",
                            "log <color=yellow>Opened from backgroud?</color>", "OpenedFromBackground", "SurfraceSearching",
                            "tracker SetDetectedPlaneVisualizersVisibility(true)", "tracker SetPointCloudVisibility(true)"));
    EXPECT_EQ(Controller().State(), AppState::SurfaceSearching);
    EXPECT_TRUE(Controller().AssetBundleLoaded());
    EXPECT_FALSE(Controller().TrackerInitialized());
    m_Viewer.Frame();
    EXPECT_FALSE(clone) << "the placed instance was destroyed";
    EXPECT_EQ(Count(m_Viewer.Log.Texts(), "Saving meeting start time"), 1u) << "written once per info file";
}

TEST_F(HandOverTest, AFocusGainDuringALoadResetsTheTrackerButStartsNoSecondLoad) {
    HandOver(EditorWorkingFolder());
    m_Viewer.Frame();
    // If the load had already ended here, the focus gain would start a new lookup and the counts
    // below would test something else.
    ASSERT_TRUE(Controller().AssetBundleIsLoading());
    m_Viewer.Step("focus");
    // The reset takes the state back at once, while the running load goes on and later carries the
    // viewer to the surface search.
    EXPECT_EQ(Controller().State(), AppState::Initializing);
    ASSERT_TRUE(m_Viewer.FramesUntil([&] { return Controller().State() == AppState::SurfaceSearching; }));
    EXPECT_EQ(Count(m_Viewer.Log.Texts(), "Trying to read info file"), 1u);
    EXPECT_EQ(Count(m_Viewer.Log.Texts(), "Loading asset bundle from path"), 1u);
    EXPECT_TRUE(m_Viewer.Log.Contains("OnApplicationFocus(true)"));
}

TEST_F(HandOverTest, AMissingPackageEndsTheLoadAndKeepsTheViewerWaiting) {
    HandOver(EditorWorkingFolder(), 1, /*writePackage=*/false);
    m_Viewer.Frame();
    ASSERT_TRUE(m_Viewer.FramesUntil([&] { return !Controller().AssetBundleIsLoading(); }));
    m_Viewer.Frame(3); // the tracker reports meanwhile
    EXPECT_TRUE(Controller().TrackerInitialized());
    // A ready tracker alone does not move the state on; the surface search also needs loaded
    // content.
    EXPECT_EQ(Controller().State(), AppState::LoadingContent);
    EXPECT_FALSE(Controller().AssetBundleLoaded());
    EXPECT_EQ(Count(m_Viewer.Transcript, "AssetBundleIsNull"), 1u);
}

// A broken info file used to leave the loading flag set for ever, so that no later focus gain
// could load anything; now it is reported and the next hand-over loads.
TEST_F(HandOverTest, AnUnreadableInfoFileIsReportedAndTheNextHandOverLoads) {
    const std::string folder = EditorWorkingFolder();
    fs::create_directories(folder);
    // The file exists, so the lookup goes ahead, and it is the parsing that fails. That is a
    // different path from a missing "save.dat", which counts as a start without a hand-over.
    std::ofstream(fs::path(folder) / "save.dat", std::ios::binary) << "not a record file";
    m_Viewer.Frame();
    ASSERT_TRUE(m_Viewer.FramesUntil([&] { return !Controller().AssetBundleIsLoading(); }));
    EXPECT_THAT(m_Viewer.Transcript, Contains(HasSubstr("log <color=red>Reading the info file")));
    EXPECT_THAT(m_Viewer.Transcript, Contains("AssetBundleIsNull"));
    EXPECT_EQ(Controller().State(), AppState::LoadingContent);

    HandOver(folder);
    // The focus gain makes the controller look for "save.dat" again. It can do so only because the
    // failed read cleared the loading flag.
    m_Viewer.Step("focus");
    ASSERT_TRUE(m_Viewer.FramesUntil([&] { return Controller().State() == AppState::SurfaceSearching; }));
    EXPECT_TRUE(Controller().AssetBundleLoaded());
}

// The main app names its package as the user named the offer: the name reaches the file through
// the info file, the file URL and the request service.
TEST(HandOverPackageNames, AwkwardPackageFileNamesAreLoadedAndPlaced) {
    // Several of these characters mean something in a URL: '#' starts a fragment, '?' a query, and
    // "%41" decodes to 'A', so an unescaped "Offer%41.glb" would be looked up as "OfferA.glb". The
    // long name has 240 + 4 = 244 characters. The non-ASCII literal is split after \xad because a
    // hex escape takes in all the hex digits that follow, and the next letter, 'd', is one.
    const std::pair<const char*, std::string> cases[] = {
        {"space", "Offer 2024.glb"},
        {"hash", "Offer#2.glb"},
        {"question mark", "Offer?.glb"},
        {"percent and two hex digits", "Offer%41.glb"},
        {"non-ASCII", "Nab\xc3\xad"
                      "dka \xc5\xbelut\xc3\xa1.glb"},
        {"very long", std::string(240, 'n') + ".glb"},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        Viewer viewer{{.InitializeAfterFrames = 1, .SurfaceAfterFrames = 5}};
        bool loadFailed = false;
        int loaded = 0;
        // AssetBundleLoaded is one of the four events the transcript leaves out, so the test
        // listens for it itself. The "or" keeps an error from an earlier event even if a later one
        // succeeds.
        EventManager::StartListening(EventDefinition::AssetBundleLoaded, EventListener::Make(&viewer, &loaded, [&](EventParam p) {
                                         ++loaded;
                                         loadFailed = loadFailed || p.Error;
                                     }));
        const std::string package = HandOver(EditorWorkingFolder(), 7, true, file);
        viewer.Frame();
        // Expectations rather than assertions in this loop, so that one failing name does not hide
        // the results of the names after it.
        EXPECT_TRUE(viewer.FramesUntil([&] { return viewer.Controller->State() == AppState::ObjectPlacing; }));
        EXPECT_EQ(loaded, 1);
        EXPECT_FALSE(loadFailed);
        EXPECT_TRUE(viewer.Controller->AssetBundleLoaded());
        EXPECT_THAT(viewer.Transcript, Contains("log Loading asset bundle from path: " + package));
        EXPECT_THAT(viewer.Transcript, ::testing::Not(Contains("AssetBundleIsNull")));
        const auto& info = viewer.Handler->LoadedAssetBundleInfo();
        // The path must come back exactly as it was handed over, with no URL escapes left in it.
        EXPECT_TRUE(info && info->FilePath.Text() == package);

        Platform::Input::TouchDown(0, {540.0f, 960.0f});
        EXPECT_TRUE(viewer.FramesUntil([&] { return viewer.Controller->State() == AppState::Presentation; }));
        Platform::Input::TouchUp(0);
        EXPECT_NE(viewer.Handler->GetPresentationObject(), nullptr);
        EXPECT_THAT(viewer.Transcript, Contains("ChangeInfoText 'testpackage - ver. 7'"));
    }
}

// A scene without a content handler: the lookup says so, the hand-over is still received and
// recorded, and the viewer shows that nothing was loaded instead of waiting for a load for ever.
TEST_F(HandOverTest, WithoutAContentHandlerTheHandOverIsRecordedAndReportedAsNotLoaded) {
    // Removed before the first frame, because the controller starts in that frame and must find no
    // handler then. The pointer is cleared next, as its object no longer exists.
    m_Viewer.m_Runtime.ActiveScene().DestroyImmediate(m_Viewer.Handler->GameObject());
    m_Viewer.Handler = nullptr;
    const std::string folder = EditorWorkingFolder();
    HandOver(folder);
    m_Viewer.Frame();
    ASSERT_TRUE(m_Viewer.FramesUntil([&] { return !Controller().AssetBundleIsLoading(); }));
    m_Viewer.Frame(3);
    EXPECT_TRUE(m_Viewer.Log.Contains("There needs to be one active AssetBundleHandler script on a GameObject in your scene."));
    EXPECT_THAT(m_Viewer.Transcript, Contains("OpenedFromOrvantoApp"));
    EXPECT_EQ(Count(m_Viewer.Transcript, "AssetBundleIsNull"), 1u);
    EXPECT_EQ(Count(m_Viewer.Log.Texts(), "Loading asset bundle from path"), 0u);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "save.dat")) << "the info file is consumed";
    // The meeting start does not depend on the content: it is written although nothing could be
    // loaded.
    EXPECT_TRUE(m_Viewer.FramesUntil([&] { return fs::exists(fs::path(folder) / "meeting.info"); }));
    EXPECT_EQ(Controller().State(), AppState::LoadingContent);
    EXPECT_FALSE(Controller().AssetBundleLoaded());

    // A focus gain without a new hand-over finds nothing held: the viewer was started on its own.
    m_Viewer.Transcript.clear();
    m_Viewer.Step("focus");
    ASSERT_TRUE(m_Viewer.FramesUntil([&] { return !Controller().AssetBundleIsLoading(); }));
    // The same focus gain with content held gives OpenedFromBackground, as in the first test. With
    // nothing held it is reported as a start without the main app.
    EXPECT_THAT(m_Viewer.Transcript, Contains("log Not opened from OVT App"));
    EXPECT_THAT(m_Viewer.Transcript, Contains("OpenedFromOrvantoApp Error"));
    EXPECT_EQ(Controller().State(), AppState::LoadingContent);
}

TEST(HandOverAndroid, TheTestBuildsFolderIsTheWorkingFolderWhenTesting) {
    Viewer viewer({.Platform = Platform::RuntimePlatform::Android, .Testing = true, .InitializeAfterFrames = 1});
    // Testing selects the package id ending in ".test", and that id is also the folder name under
    // Android/data.
    const std::string folder =
        (fs::path(Platform::Application::DeviceRoot()) / "storage/emulated/0/Android/data/com.orvanto.presenter.test/files")
            .string();
    HandOver(folder, 2);
    viewer.Frame();
    ASSERT_TRUE(viewer.FramesUntil([&] { return viewer.Controller->State() == AppState::SurfaceSearching; }));
    EXPECT_EQ(viewer.Controller->WorkingPath(), folder);
    EXPECT_EQ(viewer.Controller->MainAppIdAndroid(), "com.orvanto.presenter.test");
    // Waits for the file instead of expecting it at once, since the state change does not show
    // that the record has been written.
    EXPECT_TRUE(viewer.FramesUntil([&] { return fs::exists(fs::path(folder) / "meeting.info"); }));
}

} // namespace
