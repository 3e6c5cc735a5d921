#pragma once

#include "content/asset_bundle_info.h"
#include "core/app_state.h"
#include "core/event_param.h"
#include "core/event_subscription.h"
#include "platform/async/task.h"
#include "platform/device/location_service.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/template.h"

#include <glm/vec4.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Orvanto::AR {

class AssetBundleHandler;
class BaseArController;

// The main-app identifiers and file names; constructor values, not author-settable. The
// defaults are the ones the Orvanto main app is installed under (see the README).
struct MainAppSettings {
    std::string MainAppIdAndroid = "com.orvanto.presenter";
    std::string MainAppIdiOS = "orvantopresenter";
    std::string IOsAppGroupIdentifier = "group.com.orvanto.presenter";
    std::string MainAppIdAndroidTest = "com.orvanto.presenter.test";
    std::string MainAppIdiOSTest = "com.orvanto.presenter.test";
    std::string ExternalFileName = Orvanto::XR::k_InfoFileName;
    // Desktop editor: the main app's per-user data folder on the development machine, relative to
    // the device root.
    std::string EditorWorkingFolder = "Users/user/AppData/LocalLow/Orvanto/OrvantoPresenter";
};

// The root component: start-up (after the Android permissions), tracker creation, the
// application state and its events, the public commands of the screens, and the hand-over with
// the main app (working path, hand-over load).
//
// Thread affinity: main thread only. Asynchronous steps resume on the main thread.
class GameManager : public Platform::Component, public IApplicationController {
public:
    // --- Author-set fields ---
    Platform::Ref<Platform::SceneObject> MainCamera;
    std::shared_ptr<const Platform::Template> ArCorePrefab;
    std::shared_ptr<const Platform::Template> ArKitPrefab;
    bool Testing = false;
    glm::vec4 DefaultSkyColor{0.212f, 0.227f, 0.259f, 1.0f};
    glm::vec4 DefaultEquatorColor{0.114f, 0.125f, 0.133f, 1.0f};
    glm::vec4 DefaultGroundColor{0.047f, 0.043f, 0.035f, 1.0f};

    GameManager() : GameManager(MainAppSettings{}) {}
    explicit GameManager(MainAppSettings settings);

    // The controller, or null with an error logged when the scene has none.
    static GameManager* Instance();

    AppState State() const override { return m_State; }
    bool TrackerInitialized() const override { return m_TrackerInitialized; }

    // --- Lifecycle ---
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnGUI() override;
    void OnApplicationFocus(bool hasFocus) override;
    // The quit handler: records the meeting end and holds the quit until that write has finished,
    // for at most k_QuitRecordWaitMilliseconds, so the last end time and location reach the main
    // app.
    void OnApplicationQuit() override;

    // --- Public commands ---
    void ResetTracker();
    void ChangeObjectPosition();
    void EditScaleAndRotation(bool editMode);
    void EditPosition(bool editMode);
    void ToggleLightingSimulation(bool isOn);
    void ExitApplication();
    // Records the meeting end, clears the content, stops the location service and opens the main
    // app (Android and iOS). Nobody needs to wait; the returned task may be watched, not awaited.
    Platform::Task<void> BackToOVTApp();
    // Installs the packaged example into the persistent data folder, then loads it. Like
    // BackToOVTApp, the returned task is for watching.
    Platform::Task<void> TryOVTAR();
    // Loads an installed example package; without a descriptor logs that it was not made.
    void LoadExampleContent(std::optional<Orvanto::XR::AssetBundleInfo> infoFile);

    static constexpr int k_QuitRecordWaitMilliseconds = 2000;

    // --- Hand-over ---
    std::string GetWorkingPath();
    // Where the viewer and the main app meet on the current platform (Android: the main app's
    // data folder; iOS: the app group's shared folder; desktop editor: a folder under the device
    // root); empty elsewhere.
    static std::string WorkingFolder(const std::string& mainAppIdAndroid, const std::string& iOSAppGroupIdentifier,
                                     const std::string& editorWorkingFolder);
    // The persistent data folder with its second-to-last component (the viewer's own package
    // folder) replaced by the main app's package name; empty with fewer than two components.
    static std::string MainAppFolderOnAndroid(const std::string& persistentDataPath, const std::string& mainAppId);
    // Starts the hand-over load and returns after its first synchronous part (state
    // LoadingContent). Nobody needs to wait: its failures are logged. The returned task may be
    // watched (IsCompleted, RunUntilComplete) but not awaited, as it already has its one awaiter.
    Platform::Task<void> LoadPresentation(std::string workingPath, std::string fileName);

    // --- Read access for tests, tools and later operations ---
    const std::string& WorkingPath() const { return m_WorkingPath; }
    const std::string& ExternalFileName() const { return m_ExternalFileName; }
    const std::string& MainAppIdAndroid() const { return m_MainAppIdAndroid; }
    const std::string& MainAppIdiOS() const { return m_MainAppIdiOS; }
    const std::string& IOsAppGroupIdentifier() const { return m_iOSAppGroupIdentifier; }
    bool AssetBundleLoaded() const { return m_AssetBundleLoaded; }
    bool AssetBundleIsLoading() const { return m_AssetBundleIsLoading; }
    bool PermissionHandling() const { return m_PermissionHandling; }
    bool IsInitialized() const { return m_IsInitialized; }
    BaseArController* ArController() const;

private:
    std::vector<Orvanto::EventSubscription> m_Subscriptions; // while enabled

    void SetEditMode(bool editMode, const std::string& overlayEvent);
    void Initialize();
    bool CheckPermissions();
    void CreateTracker();
    void SwitchToState(AppState newState);
    Platform::Task<void> LoadPresentationAsync(std::string workingPath, std::string fileName);
    Platform::Task<void> BackToOVTAppAsync();
    Platform::Task<void> TryOVTARAsync();
    // The working folder joined with "meeting.info", or nothing (logged, naming the `moment` that
    // is not recorded: "start", "end") while no working folder is known.
    std::optional<std::string> MeetingFilePath(const char* moment) const;
    // The location service's last reading, or zeros (logged) while it initialises or has failed.
    static Platform::LocationInfo LocationForMeetingEnd();

    void OnTrackerInitialized(EventParam param);
    void OnAssetBundleLoaded(EventParam param);
    void OnSurfaceFound(EventParam param);
    void OnAssetBundlePlaced(EventParam param);

    static Platform::Ref<GameManager> m_Instance;

    std::string m_MainAppIdAndroid;
    std::string m_MainAppIdiOS;
    std::string m_iOSAppGroupIdentifier;
    std::string m_MainAppIdAndroidTest;
    std::string m_MainAppIdiOSTest;
    std::string m_ExternalFileName;
    std::string m_EditorWorkingFolder;
    std::string m_WorkingPath;
    Platform::Ref<AssetBundleHandler> m_AssetBundleHandler;
    Platform::Ref<BaseArController> m_ArController;
    bool m_AssetBundleLoaded = false;
    bool m_AssetBundleIsLoading = false;
    bool m_PermissionHandling = false;
    bool m_IsInitialized = false;
    bool m_TrackerInitialized = false;
    AppState m_State = AppState::Initializing;
};

} // namespace Orvanto::AR
