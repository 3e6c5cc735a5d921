/*
 * Drives a GameManager through a simulated viewer and compares the events it raises, the commands
 * it gives the tracker and the lines it logs as one ordered transcript. The state changes are
 * covered by a table: each row names the steps to feed in and the transcript, state and plane
 * visibility they must lead to, with shared prefixes for the common way to searching and to
 * presentation. Separate tests cover what depends on the platform, such as Android permissions,
 * replacing the tracker and the working path. A viewer has to be started before it takes steps,
 * except where the start itself is under test.
 */
#include "controller/game_manager.h"

#include "controller/ios_shared_path_helper.h"
#include "viewer_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ViewerTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Turns the flag into a word so that a failed comparison prints "shown" or "hidden".
const char* Visible(bool v) { return v ? "shown" : "hidden"; }

TEST(GameManagerStart, FirstEventsAreThoseOfLoadingContentThenStartedOnItsOwn) {
    Viewer viewer;
    viewer.Start();
    // Matches the complete transcript in order, so an additional event or a swapped pair fails as
    // well.
    EXPECT_THAT(viewer.Transcript,
                ElementsAre("tracker ToggleLightingSimulation(false)", "ChangeInfoText ''", "LoadingScreen bool",
                            "tracker SetDetectedPlaneVisualizersVisibility(false)", "tracker SetPointCloudVisibility(false)",
                            "log Not opened from OVT App", "OpenedFromOrvantoApp Error"));
    // The error event for not being opened from the app does not stop the start: the manager is
    // initialised and waits for content.
    EXPECT_EQ(viewer.Controller->State(), AppState::LoadingContent);
    EXPECT_TRUE(viewer.Controller->IsInitialized());
    EXPECT_FALSE(viewer.Camera->ActiveSelf()) << "the tracker brings its own camera";
    EXPECT_EQ(Platform::RenderSettings::GetAmbientMode(), Platform::AmbientMode::Trilight);
    EXPECT_EQ(Platform::RenderSettings::AmbientEquatorColor(), viewer.Controller->DefaultEquatorColor);
    // Still initialising, so reaching LoadingContent does not depend on the location service being
    // ready.
    EXPECT_EQ(Platform::LocationService::Instance().Status(), Platform::LocationServiceStatus::Initializing);
    EXPECT_EQ(GameManager::Instance(), viewer.Controller);
    EXPECT_EQ(viewer.Tracker()->GetCurrentAppState(), AppState::LoadingContent);
}

// (events and commands in) -> (transcript, state, plane visuals), from a viewer started on its
// own (LoadingContent, visuals hidden).
struct StateCase {
    // Becomes part of the test's name, so it must be unique and consist of letters and digits.
    std::string Name;
    // Fed to the viewer in this order; each one also appears in the transcript, marked with "> ",
    // ahead of what it caused.
    std::vector<std::string> Steps;
    // Begins after the start, whose own events the test clears away.
    std::vector<std::string> Transcript;
    AppState State;
    bool PlanesVisible;
};

// Takes the first list by value, so the shared prefixes stay as they are.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the steps "tracker" and "loaded" produce. Nothing follows "> tracker", because searching
// begins only once the content is there too.
const std::vector<std::string> k_ToSearching = {"> tracker", "> loaded", "SurfraceSearching",
                                                "tracker SetDetectedPlaneVisualizersVisibility(true)",
                                                "tracker SetPointCloudVisibility(true)"};
// Extends the list above, which must stay defined before it since both are initialised from top to
// bottom. The visuals remain shown through ObjectPlacing and are hidden only after Presentation is
// raised.
const std::vector<std::string> k_ToPresentation =
    Concat(k_ToSearching, {"> surface", "ObjectPlacing", "> placed", "ChangeInfoText ' - ver. 0'", "Presentation",
                           "tracker SetDetectedPlaneVisualizersVisibility(false)", "tracker SetPointCloudVisibility(false)"});

// Searching needs both the tracker and the content, in either order, and it is the second report
// that triggers it. After a failed load, a tracker report therefore raises nothing and the state
// stays LoadingContent. A further tracker report while already searching adds only its own ">
// tracker" line.
std::vector<StateCase> StateCases() {
    // Ending an edit leads to Presentation from wherever it is called. Coming from an edit, the
    // visuals are hidden already and no tracker command follows; coming from searching, they are
    // still shown, so the two hide commands appear. Starting an edit outside presentation changes
    // no state and only logs the refusal.
    return {
        {"TrackerThenContent", {"tracker", "loaded"}, k_ToSearching, AppState::SurfaceSearching, true},
        {"ContentThenTracker",
         {"loaded", "tracker"},
         {"> loaded", "> tracker", "SurfraceSearching", "tracker SetDetectedPlaneVisualizersVisibility(true)",
          "tracker SetPointCloudVisibility(true)"},
         AppState::SurfaceSearching,
         true},
        {"FailedLoadThenTracker",
         {"loadFailed", "tracker"},
         {"> loadFailed", "AssetBundleIsNull", "> tracker"},
         AppState::LoadingContent,
         false},
        {"SecondTrackerEventInTheSameStateRaisesNothing",
         {"tracker", "loaded", "tracker"},
         Concat(k_ToSearching, {"> tracker"}),
         AppState::SurfaceSearching,
         true},
        {"SurfaceFoundThenPlaced", {"tracker", "loaded", "surface", "placed"}, k_ToPresentation, AppState::Presentation, false},
        {"EditPositionLeavesVisualsAndEndingItShowsTheInfoAgain",
         {"tracker", "loaded", "surface", "placed", "EditPosition(true)", "EditPosition(false)"},
         Concat(k_ToPresentation,
                {"> EditPosition(true)", "EditPosition", "> EditPosition(false)", "ChangeInfoText ' - ver. 0'", "Presentation"}),
         AppState::Presentation,
         false},
        {"EditScaleAndRotationStaysInEditing",
         {"tracker", "loaded", "surface", "placed", "EditScaleAndRotation(true)"},
         Concat(k_ToPresentation, {"> EditScaleAndRotation(true)", "ChangeScaleAndRotation"}),
         AppState::PresentationEditing,
         false},
        {"EndingAnEditWhileSearchingGoesStraightToPresentation",
         {"tracker", "loaded", "EditScaleAndRotation(false)"},
         Concat(k_ToSearching,
                {"> EditScaleAndRotation(false)", "ChangeInfoText ' - ver. 0'", "Presentation",
                 "tracker SetDetectedPlaneVisualizersVisibility(false)", "tracker SetPointCloudVisibility(false)"}),
         AppState::Presentation,
         false},
        {"EditOutsidePresentationIsRefused",
         {"EditPosition(true)", "EditScaleAndRotation(true)"},
         {"> EditPosition(true)", "log <color=yellow>Can't edit, not in presentation mode", "> EditScaleAndRotation(true)",
          "log <color=yellow>Can't edit, not in presentation mode"},
         AppState::LoadingContent,
         false},
        {"ChangeObjectPositionFromPresentation",
         {"tracker", "loaded", "surface", "placed", "ChangeObjectPosition"},
         Concat(k_ToPresentation,
                {"> ChangeObjectPosition", "tracker ResetAugmentedRealityImages()", "ChangeObjectPosition", "ObjectPlacing",
                 "tracker SetDetectedPlaneVisualizersVisibility(true)", "tracker SetPointCloudVisibility(true)"}),
         AppState::ObjectPlacing,
         true},
        // Outside Android the tracker resets itself; the content stays loaded, so the next
        // tracker report goes straight back to searching.
        {"ResetTrackerThenTrackerAgain",
         {"tracker", "loaded", "ResetTracker", "tracker"},
         Concat(k_ToSearching, {"> ResetTracker", "ChangeInfoText ''", "LoadingScreen bool",
                                "tracker SetDetectedPlaneVisualizersVisibility(false)", "tracker SetPointCloudVisibility(false)",
                                "LoadingScreen", "tracker ResetTracker()", "> tracker", "SurfraceSearching",
                                "tracker SetDetectedPlaneVisualizersVisibility(true)", "tracker SetPointCloudVisibility(true)"}),
         AppState::SurfaceSearching,
         true},
        {"LosingFocusDoesNothing", {"focusLost"}, {"> focusLost"}, AppState::LoadingContent, false},
    };
}

// Needs no members: the single test body below runs once for each row and builds its own viewer.
class GameManagerStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(GameManagerStates, Transcript) {
    Viewer viewer;
    viewer.Start();
    // Removes the start's events, which have their own test, so rows list only what their steps
    // cause.
    viewer.Transcript.clear();
    for (const std::string& step : GetParam().Steps) viewer.Step(step);
    EXPECT_THAT(viewer.Transcript, ElementsAreArray(GetParam().Transcript));
    EXPECT_EQ(viewer.Controller->State(), GetParam().State);
    EXPECT_STREQ(Visible(viewer.Tracker()->IsTrackerPlanesVisible()), Visible(GetParam().PlanesVisible));
}

// Names each test after its row, so a failure shows the case and not just an index.
INSTANTIATE_TEST_SUITE_P(Cases, GameManagerStates, ::testing::ValuesIn(StateCases()),
                         [](const auto& info) { return info.param.Name; });

TEST(GameManagerAndroid, WaitsForAllThreePermissionsRequestingOnEveryGuiPass) {
    Viewer viewer({.Platform = Platform::RuntimePlatform::Android});
    // Granted on the third request: the first two passes find them missing.
    Platform::Android::Permission::SetDefaultPolicy(Platform::Android::PermissionPolicy::AfterRequests(3));
    viewer.Frame(); // Start (first check) and the frame's GUI pass (second check)
    EXPECT_TRUE(viewer.Controller->PermissionHandling());
    EXPECT_FALSE(viewer.Controller->IsInitialized());
    viewer.Step("focus");
    EXPECT_THAT(viewer.Transcript, ElementsAre("> focus")) << "a focus gain before initialisation does nothing";
    // One frame has already asked twice: once from Start and once from the GUI pass.
    EXPECT_EQ(Platform::Android::Permission::RequestCount("android.permission.READ_EXTERNAL_STORAGE"), 2);
    EXPECT_EQ(Platform::Android::Permission::RequestCount("android.permission.ACCESS_FINE_LOCATION"), 2);
    viewer.Frame(); // third request: granted, but seen as granted only by the next check
    EXPECT_FALSE(viewer.Controller->IsInitialized());
    viewer.Frame();
    EXPECT_TRUE(viewer.Controller->IsInitialized());
    EXPECT_FALSE(viewer.Controller->PermissionHandling());
    EXPECT_EQ(viewer.Controller->State(), AppState::LoadingContent);
    // The last pass finds the permissions granted and asks no more, so the count stays at 3
    // although the check ran four times.
    EXPECT_EQ(Platform::Android::Permission::RequestCount("android.permission.WRITE_EXTERNAL_STORAGE"), 3);
}

TEST(GameManagerAndroid, ResetTrackerReplacesTheTrackerObject) {
    Viewer viewer({.Platform = Platform::RuntimePlatform::Android});
    viewer.Start();
    // A reference that turns false once its object is destroyed; a plain pointer could not be
    // tested after that.
    Platform::Ref<Platform::SceneObject> old = viewer.Tracker()->GameObject().GetRef();
    // Makes the tracker count as initialised first, otherwise the false expected after the reset
    // would prove nothing.
    viewer.Step("tracker");
    ASSERT_TRUE(viewer.Controller->TrackerInitialized());
    viewer.Step("ResetTracker");
    EXPECT_FALSE(old) << "destroyed at once";
    ASSERT_NE(viewer.Tracker(), nullptr);
    EXPECT_FALSE(viewer.Controller->TrackerInitialized());
    // The new tracker has not reported yet, so the manager is back before LoadingContent.
    EXPECT_EQ(viewer.Controller->State(), AppState::Initializing);
    // Exactly one: the old controller is gone and only one new one was made.
    EXPECT_EQ(viewer.m_Runtime.ActiveScene().FindObjectsOfType<BaseArController>().size(), 1u);
}

TEST(GameManagerAndroid, AFocusGainReplacesTheTrackerDuringTheBroadcast) {
    Viewer viewer({.Platform = Platform::RuntimePlatform::Android});
    viewer.Start();
    Platform::Ref<Platform::SceneObject> old = viewer.Tracker()->GameObject().GetRef();
    viewer.Step("focus");
    // A frame is run before checking, so the replacement may finish after the focus broadcast,
    // whereas the reset above must take effect at once.
    viewer.Frame();
    EXPECT_FALSE(old);
    EXPECT_NE(viewer.Tracker(), nullptr);
    EXPECT_EQ(viewer.m_Runtime.ActiveScene().FindObjectsOfType<BaseArController>().size(), 1u);
    EXPECT_TRUE(viewer.Log.Contains("OnApplicationFocus(true)"));
    for (const std::string& line : viewer.Log.Lines()) {
        if (line.find("File not found") == std::string::npos) {
            // With start position 0, rfind matches only at the beginning: "E: x" gives 0, while
            // "I: x" gives npos. Lines about a file not found are exempt; no other line may be an
            // error.
            EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        }
    }
}

struct AndroidPathCase {
    std::string Persistent;
    std::string Expected;
};

// The folder just above the last part is swapped for the given name and the rest is kept:
// "/a/b/com.viewer/files" with "P" gives "/a/b/P/files". A path with a single part has no such
// folder and gives an empty result, as does an empty path.
TEST(GameManagerWorkingPath, AndroidReplacesTheViewersOwnPackageFolder) {
    for (const AndroidPathCase& row : std::vector<AndroidPathCase>{
             {"/a/b/com.viewer/files", "/a/b/P/files"},
             {"com.viewer/files", "P/files"},
             {"files", ""},
             {"", ""},
         })
        EXPECT_EQ(GameManager::MainAppFolderOnAndroid(row.Persistent, "P"), row.Expected) << row.Persistent;
}

TEST(GameManagerWorkingPath, PerPlatformWithAndWithoutTesting) {
    struct Row {
        Platform::RuntimePlatform Platform;
        bool Testing;
        std::string Expected; // relative to the device root; "" for none
    };
    // Testing selects a different package folder on Android. The Windows player has no working
    // path at all, which also covers the empty case.
    const std::vector<Row> rows = {
        {Platform::RuntimePlatform::Android, false, "storage/emulated/0/Android/data/com.orvanto.presenter/files"},
        {Platform::RuntimePlatform::Android, true, "storage/emulated/0/Android/data/com.orvanto.presenter.test/files"},
        {Platform::RuntimePlatform::WindowsEditor, false, "Users/user/AppData/LocalLow/Orvanto/OrvantoPresenter"},
        {Platform::RuntimePlatform::WindowsPlayer, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(Platform::ToString(row.Platform)) + (row.Testing ? " testing" : ""));
        Viewer viewer({.Platform = row.Platform, .Testing = row.Testing});
        viewer.Start();
        // An empty expectation must stay empty: joining the device root with "" would give the
        // root itself.
        const std::string expected =
            row.Expected.empty() ? "" : (std::filesystem::path(Platform::Application::DeviceRoot()) / row.Expected).string();
        EXPECT_EQ(viewer.Controller->WorkingPath(), expected);
        // Checked both ways: the message must appear when there is no path and must be absent when
        // there is one.
        EXPECT_EQ(viewer.Log.Contains("Path to file is empty"), row.Expected.empty());
    }
}

TEST(GameManagerWorkingPath, IOsUsesTheAppGroupContainer) {
    {
        Viewer viewer({.Platform = Platform::RuntimePlatform::IPhonePlayer});
        viewer.Start();
        EXPECT_EQ(viewer.Controller->WorkingPath(), Platform::IOs::AppGroup::SharedContainerPath("group.com.orvanto.presenter"));
        EXPECT_FALSE(viewer.Controller->WorkingPath().empty());
    }
    {
        Viewer viewer({.Platform = Platform::RuntimePlatform::IPhonePlayer});
        // Set before Start, so the viewer's own group is not among the entitled ones when its
        // container is looked up.
        Platform::IOs::AppGroup::SetEntitledGroups(std::vector<std::string>{"group.other"});
        viewer.Start();
        EXPECT_EQ(viewer.Controller->WorkingPath(), "");
        EXPECT_TRUE(viewer.Log.Contains("Path to file is empty"));
    }
    // Both viewers have gone out of scope here, and the iOS platform they configured with them.
    EXPECT_EQ(IOsSharedPathHelper::GetSharedFolderPath("group.com.orvanto.presenter"), "") << "outside iOS";
}

TEST(GameManagerCommands, ExitStopsTheLocationServiceThenQuits) {
    Viewer viewer;
    viewer.Start();
    // Quitting is only requested, so the test keeps running and can look at both effects.
    viewer.Controller->ExitApplication();
    EXPECT_EQ(Platform::LocationService::Instance().Status(), Platform::LocationServiceStatus::Stopped);
    EXPECT_TRUE(Platform::Application::IsQuitRequested());
}

TEST(GameManagerCommands, LightingSimulationSwitchesTheAmbientSourceAndTellsTheTracker) {
    Viewer viewer;
    viewer.Start();
    // The start has already sent ToggleLightingSimulation(false); without clearing, it would stand
    // ahead of the two calls expected below.
    viewer.Tracker()->ClearCalls();
    viewer.Controller->ToggleLightingSimulation(true);
    EXPECT_EQ(Platform::RenderSettings::GetAmbientMode(), Platform::AmbientMode::Skybox);
    EXPECT_TRUE(viewer.Tracker()->LightSimulationIsOn());
    viewer.Controller->ToggleLightingSimulation(false);
    EXPECT_EQ(Platform::RenderSettings::GetAmbientMode(), Platform::AmbientMode::Trilight);
    // Switching off has to bring back the default colours as well as the mode; the equator colour
    // is checked in the start test.
    EXPECT_EQ(Platform::RenderSettings::AmbientSkyColor(), viewer.Controller->DefaultSkyColor);
    EXPECT_EQ(Platform::RenderSettings::AmbientGroundColor(), viewer.Controller->DefaultGroundColor);
    EXPECT_THAT(viewer.Tracker()->Calls(), ElementsAre("ToggleLightingSimulation(true)", "ToggleLightingSimulation(false)"));
}

TEST(GameManagerLookup, ReportsWhenTheSceneHasNoController) {
    Platform::ScopedLogCapture log;
    // A bare runtime without a viewer, so the scene holds no GameManager: the lookup must give
    // null and log exactly one error.
    Platform::Runtime runtime;
    EXPECT_EQ(GameManager::Instance(), nullptr);
    EXPECT_THAT(log.Lines(), ElementsAre("E: There needs to be one active GameManager script on a GameObject in your scene."));
}

} // namespace
