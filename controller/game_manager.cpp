/*
 * Runs the viewer's state machine: it waits for permissions on Android, creates the platform's
 * tracker, reads the info file from the working folder and passes its descriptor to the content
 * handler. Tracker and content may finish in either order; their two event handlers meet through
 * m_TrackerInitialized and m_AssetBundleLoaded before the surface search begins. Later events lead
 * on to placing and presentation, with SwitchToState sending the UI events and showing or hiding
 * the tracker planes. Regaining focus resets the tracker and loads again unless a load is running.
 * The coroutines hold a Ref to this object and test it after each co_await.
 */
#include "controller/game_manager.h"

#include "ar/base_ar_controller.h"
#include "content/asset_bundle_handler.h"
#include "content/asset_bundle_info_reader.h"
#include "content/local_asset_bundles_handler.h"
#include "controller/ios_shared_path_helper.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "core/scene_instance.h"
#include "launch/android_open_another_app.h"
#include "launch/ios_open_another_app.h"
#include "platform/app/application.h"
#include "platform/app/path.h"
#include "platform/async/fire_and_forget.h"
#include "platform/async/main_thread_queue.h"
#include "platform/device/android_permissions.h"
#include "platform/device/location_service.h"
#include "platform/log/log.h"
#include "platform/render/render_settings.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"
#include "storage/meeting_info.h"
#include "storage/meeting_info_handler.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <vector>

namespace Orvanto::AR {

Platform::Ref<GameManager> GameManager::m_Instance;

namespace {

using Orvanto::XR::k_MeetingFileName;
constexpr const char* k_ExampleFolder = "AssetBundles";
constexpr const char* k_ExampleName = "orvantoexample";

// Resolves the controller anew on each call, so the lookup registered in the constructor does not
// carry a pointer to one particular object.
IApplicationController* LookupController() { return GameManager::Instance(); }

// CheckPermissions walks this array, so an entry added here is both requested and waited for
// before Initialize runs on Android.
const char* const k_RequiredPermissions[] = {
    Platform::Android::Permission::ExternalStorageRead,
    Platform::Android::Permission::ExternalStorageWrite,
    Platform::Android::Permission::FineLocation,
};

} // namespace

GameManager::GameManager(MainAppSettings settings)
    : m_MainAppIdAndroid(std::move(settings.MainAppIdAndroid)),
      m_MainAppIdiOS(std::move(settings.MainAppIdiOS)),
      m_iOSAppGroupIdentifier(std::move(settings.IOsAppGroupIdentifier)),
      m_MainAppIdAndroidTest(std::move(settings.MainAppIdAndroidTest)),
      m_MainAppIdiOSTest(std::move(settings.MainAppIdiOSTest)),
      m_ExternalFileName(std::move(settings.ExternalFileName)),
      m_EditorWorkingFolder(std::move(settings.EditorWorkingFolder)) {
    // The tracker library reads the state through this lookup.
    IApplicationController::SetLookup(&LookupController);
}

GameManager* GameManager::Instance() { return FindSceneInstance(m_Instance, "GameManager"); }

// Null when no tracker was created for the platform or its template carried no controller, so
// callers must test the result.
BaseArController* GameManager::ArController() const { return m_ArController.Get(); }

// --- Lifecycle ---------------------------------------------------------------------------------

void GameManager::OnEnable() {
    // Each returned subscription is kept in m_Subscriptions because clearing that vector is all
    // OnDisable does to end them. A new subscription has to be pushed there too, or it is not
    // covered by OnDisable.
    m_Subscriptions.push_back(EventManager::Subscribe(EventDefinition::ArTrackerInitialized,
                                                      EventListener::Bind(this, &GameManager::OnTrackerInitialized)));
    m_Subscriptions.push_back(EventManager::Subscribe(EventDefinition::AssetBundleLoaded,
                                                      EventListener::Bind(this, &GameManager::OnAssetBundleLoaded)));
    m_Subscriptions.push_back(
        EventManager::Subscribe(EventDefinition::SurfaceFound, EventListener::Bind(this, &GameManager::OnSurfaceFound)));
    m_Subscriptions.push_back(EventManager::Subscribe(EventDefinition::AssetBundlePlaced,
                                                      EventListener::Bind(this, &GameManager::OnAssetBundlePlaced)));
}

void GameManager::OnDisable() { m_Subscriptions.clear(); }

void GameManager::Start() {
    m_Instance = GetRef<GameManager>();
    // The test ids must replace the normal ones before Initialize: the Android id goes into the
    // working path there, and BackToOVTAppAsync later opens the main app by the same members.
    if (Testing) {
        m_MainAppIdAndroid = m_MainAppIdAndroidTest;
        m_MainAppIdiOS = m_MainAppIdiOSTest;
    }
    if (Platform::Application::GetPlatform() == Platform::RuntimePlatform::Android) {
        m_PermissionHandling = true;
        // When a permission is missing, m_PermissionHandling stays true and OnGUI repeats the
        // check on its calls until it passes. When all are granted already, the flag is cleared
        // here and OnGUI never initializes a second time.
        if (CheckPermissions()) {
            Initialize();
            m_PermissionHandling = false;
        }
    } else {
        Initialize();
    }
}

void GameManager::OnGUI() {
    if (!m_PermissionHandling) return;
    if (CheckPermissions()) {
        // Clearing the flag makes later OnGUI calls return at once, so Initialize runs only once
        // after the wait.
        m_PermissionHandling = false;
        Initialize();
    }
}

bool GameManager::CheckPermissions() {
    // Every missing permission is requested on every pass; the check passes only when all three
    // were already granted when it looked.
    bool allGranted = true;
    for (const char* permission : k_RequiredPermissions) {
        if (!Platform::Android::Permission::HasUserAuthorizedPermission(permission)) {
            Platform::Android::Permission::RequestUserPermission(permission);
            allGranted = false;
        }
    }
    return allGranted;
}

void GameManager::Initialize() {
    // The tracker comes first because the state switch and the lighting call below both act on
    // m_ArController. The working path and the handler reference must likewise be set before
    // LoadPresentation, which takes the one as an argument and uses the other once the file is
    // read.
    CreateTracker();
    SwitchToState(AppState::Initializing);
    if (Platform::SceneObject* camera = MainCamera.Get()) camera->SetActive(false);
    ToggleLightingSimulation(false);
    m_WorkingPath = GetWorkingPath();
    AssetBundleHandler* handler = AssetBundleHandler::Instance();
    m_AssetBundleHandler = Platform::Ref<AssetBundleHandler>(handler);
    LoadPresentation(m_WorkingPath, m_ExternalFileName);
    // OnApplicationFocus ignores focus changes until this is set. Otherwise an early one, for
    // instance during the permission wait, would start a load with an empty working path and no
    // handler.
    m_IsInitialized = true;
}

void GameManager::CreateTracker() {
    using Platform::RuntimePlatform;
    const RuntimePlatform platform = Platform::Application::GetPlatform();
    std::shared_ptr<const Platform::Template> prefab;
    // The editor shares the Android template, so a change to ArCorePrefab shows up in both.
    if (platform == RuntimePlatform::Android || platform == RuntimePlatform::WindowsEditor) {
        prefab = ArCorePrefab;
    } else if (platform == RuntimePlatform::IPhonePlayer) {
        prefab = ArKitPrefab;
    } else {
        // Other platforms run without a tracker. The methods here test the tracker pointer before
        // use, so state changes still send their UI events.
        return;
    }
    if (!prefab) {
        Platform::Log::Error("<color=red>GameManager has no tracker template for this platform</color>");
        return;
    }
    Platform::SceneObject& clone = GetScene().Instantiate(*prefab);
    // The search covers child objects, so the controller need not sit on the template's root. When
    // none is found, the null is still stored below, and m_ArController does not keep pointing to
    // an earlier tracker.
    BaseArController* controller = clone.GetComponentInChildren<BaseArController>();
    if (!controller) {
        Platform::Log::Error("<color=red>The tracker template " + prefab->Source + " carries no tracker controller</color>");
    }
    m_ArController = Platform::Ref<BaseArController>(controller);
}

// --- State switch --------------------------------------------------------------------------------

void GameManager::SwitchToState(AppState newState) {
    // Switching to the current state does nothing, so its events are not sent again: a second
    // SurfaceFound during ObjectPlacing triggers no second UIObjectPlacing.
    if (newState == m_State) return;
    // Stored before the events go out, so a listener that reads the state while handling one sees
    // the new state.
    m_State = newState;
    BaseArController* tracker = m_ArController.Get();
    switch (newState) {
    // The two states share their reaction but remain distinct, so going from Initializing to
    // LoadingContent, as a regained focus does, clears the text and asks for the loading screen
    // again.
    case AppState::Initializing:
    case AppState::LoadingContent:
        EventManager::TriggerEvent(EventDefinition::ChangeInfoText, EventParam{._string = ""});
        EventManager::TriggerEvent(EventDefinition::UILoadingScreen, EventParam{._bool = true});
        if (tracker) tracker->HideTrackerPlanes();
        break;
    case AppState::SurfaceSearching:
        EventManager::TriggerEvent(EventDefinition::UISurfaceSearching, EventParam{});
        if (tracker) tracker->ShowTrackerPlanes();
        break;
    case AppState::ObjectPlacing:
        EventManager::TriggerEvent(EventDefinition::UIObjectPlacing, EventParam{});
        if (tracker) tracker->ShowTrackerPlanes();
        break;
    case AppState::Presentation: {
        AssetBundleHandler* handler = m_AssetBundleHandler.Get();
        // A handler that is gone gives an empty name and version 0 instead of a crash. With the
        // name "pump" and version 3 the text becomes "pump - ver. 3".
        const std::string name = handler ? handler->GetAssetBundleName() : std::string();
        const int version = handler ? handler->GetAssetBundleVersion() : 0;
        EventManager::TriggerEvent(EventDefinition::ChangeInfoText,
                                   EventParam{._string = fmt::format("{0} - ver. {1}", name, version)});
        EventManager::TriggerEvent(EventDefinition::UIPresentation, EventParam{});
        if (tracker) tracker->HideTrackerPlanes();
        break;
    }
    // Nothing is sent here because the overlay depends on the command: SetEditMode triggers the
    // matching event right after the switch. The planes stay hidden, as Presentation left them.
    case AppState::PresentationEditing: break;
    default: Platform::Log::Error("<color:red>Not handled state</color>"); break;
    }
}

// --- Event reactions -------------------------------------------------------------------------------

void GameManager::OnTrackerInitialized(EventParam) {
    // First half of the meeting between tracker and content. If the tracker is ready first, only
    // the flag is set and OnAssetBundleLoaded makes the switch later; if the content was first,
    // the switch happens here.
    m_TrackerInitialized = true;
    if (m_AssetBundleLoaded) SwitchToState(AppState::SurfaceSearching);
}

void GameManager::OnAssetBundleLoaded(EventParam param) {
    // Cleared for success and failure alike, since the flag keeps OnApplicationFocus from starting
    // another load.
    m_AssetBundleIsLoading = false;
    if (param.Error) {
        // With the flag false, a tracker that becomes ready later does not start a surface search
        // without content.
        m_AssetBundleLoaded = false;
        EventManager::TriggerEvent(EventDefinition::UIAssetBundleIsNull, EventParam{});
        return;
    }
    m_AssetBundleLoaded = true;
    if (m_TrackerInitialized) SwitchToState(AppState::SurfaceSearching);
}

void GameManager::OnSurfaceFound(EventParam) { SwitchToState(AppState::ObjectPlacing); }

void GameManager::OnAssetBundlePlaced(EventParam) { SwitchToState(AppState::Presentation); }

// --- Commands --------------------------------------------------------------------------------------

void GameManager::ResetTracker() {
    // m_AssetBundleLoaded is left as it is, so when content was loaded, the tracker's next
    // ArTrackerInitialized event leads straight back to SurfaceSearching.
    SwitchToState(AppState::Initializing);
    if (AssetBundleHandler* handler = m_AssetBundleHandler.Get()) handler->DestroyAssetBundleInstance();
    EventManager::TriggerEvent(EventDefinition::UILoadingScreen, EventParam{});
    if (Platform::Application::GetPlatform() == Platform::RuntimePlatform::Android) {
        // A fresh tracker object, so that the AR session starts over from scratch.
        if (BaseArController* tracker = m_ArController.Get()) GetScene().DestroyImmediate(tracker->GameObject());
        // Cleared before CreateTracker, so that an initialized event raised while the new tracker
        // is being created would still count.
        m_TrackerInitialized = false;
        CreateTracker();
    } else {
        if (BaseArController* tracker = m_ArController.Get()) tracker->ResetTracker();
        m_TrackerInitialized = false;
    }
}

void GameManager::ChangeObjectPosition() {
    // The package is not loaded again here: the tracker's images are reset, the placed instance is
    // destroyed, and the user goes back to placing without a new surface search.
    if (BaseArController* tracker = m_ArController.Get()) tracker->ResetAugmentedRealityImages();
    if (AssetBundleHandler* handler = m_AssetBundleHandler.Get()) handler->DestroyAssetBundleInstance();
    // Sent separately from the state switch, so the UI hears of the command even when the state is
    // already ObjectPlacing and SwitchToState returns at once.
    EventManager::TriggerEvent(EventDefinition::UIChangeObjectPosition, EventParam{});
    SwitchToState(AppState::ObjectPlacing);
}

void GameManager::EditScaleAndRotation(bool editMode) { SetEditMode(editMode, EventDefinition::UIChangeScaleAndRotation); }

void GameManager::EditPosition(bool editMode) { SetEditMode(editMode, EventDefinition::UIEditPosition); }

// Both edit commands: leaving returns to the presentation; entering needs one and then shows the
// edit overlay that `overlayEvent` names.
void GameManager::SetEditMode(bool editMode, const std::string& overlayEvent) {
    if (!editMode) {
        SwitchToState(AppState::Presentation);
        return;
    }
    // Changing directly from one edit mode to the other is refused as well: after
    // EditScaleAndRotation(true) the state is PresentationEditing, so EditPosition(true) only
    // logs. The first mode must be left with false before the second is entered.
    if (m_State != AppState::Presentation) {
        Platform::Log::Info("<color=yellow>Can't edit, not in presentation mode");
        return;
    }
    SwitchToState(AppState::PresentationEditing);
    EventManager::TriggerEvent(overlayEvent, EventParam{});
}

void GameManager::ToggleLightingSimulation(bool isOn) {
    if (isOn) {
        Platform::RenderSettings::SetAmbientMode(Platform::AmbientMode::Skybox);
    } else {
        // The three colours belong to the Trilight mode, so they are set only in this branch.
        // Skybox mode takes its ambient light from the sky.
        Platform::RenderSettings::SetAmbientMode(Platform::AmbientMode::Trilight);
        Platform::RenderSettings::SetAmbientSkyColor(DefaultSkyColor);
        Platform::RenderSettings::SetAmbientEquatorColor(DefaultEquatorColor);
        Platform::RenderSettings::SetAmbientGroundColor(DefaultGroundColor);
    }
    // The tracker has to exist by now to follow the setting, which is why the order in Initialize
    // matters; without one only the render settings change.
    if (BaseArController* tracker = m_ArController.Get()) tracker->ToggleLightingSimulation(isOn);
}

void GameManager::ExitApplication() {
    // Ends the location updates that LoadPresentationAsync started.
    Platform::LocationService::Instance().Stop();
    Platform::Application::Quit();
}

void GameManager::OnApplicationFocus(bool hasFocus) {
    // Losing focus needs no reaction. On regaining it, the main app may have left a new info file,
    // so the folder is read again.
    if (!hasFocus || !m_IsInitialized) return;
    ResetTracker();
    Platform::Log::Info("OnApplicationFocus(true)");
    // A load still under way goes on alone, because two at once would compete for the same file
    // and flags. LoadPresentationAsync clears the flag when it ends without handing over to the
    // handler; after a hand-over, OnAssetBundleLoaded clears it.
    if (!m_AssetBundleIsLoading) LoadPresentation(m_WorkingPath, m_ExternalFileName);
}

// --- Hand-over -------------------------------------------------------------------------------------

std::string GameManager::MainAppFolderOnAndroid(const std::string& persistentDataPath, const std::string& mainAppId) {
    // Swaps the second-to-last folder for the main app's id. With '/' as separator,
    // "/data/com.example.viewer/files" splits into "", "data", "com.example.viewer" and "files";
    // the id "com.example.main" replaces the third part and gives "/data/com.example.main/files".
    // The path must not end in a separator, since that adds an empty last part and shifts the
    // replacement to "files".
    const char separator = Platform::Path::k_DirectorySeparator;
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    while (true) {
        const auto end = persistentDataPath.find(separator, begin);
        // For the last part `end` is npos, so the count is larger than what remains and substr
        // stops at the end of the string.
        parts.push_back(persistentDataPath.substr(begin, end - begin));
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    // An empty path or one without a separator yields a single part, which has no second-to-last
    // folder to replace. The empty result is reported by GetWorkingPath.
    if (parts.size() < 2) return {};
    parts[parts.size() - 2] = mainAppId;
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes before each part but the first, so the empty first part of an
        // absolute path brings back its leading separator.
        if (i) result += separator;
        result += parts[i];
    }
    return result;
}

std::string GameManager::WorkingFolder(const std::string& mainAppIdAndroid, const std::string& iOSAppGroupIdentifier,
                                       const std::string& editorWorkingFolder) {
    using Platform::RuntimePlatform;
    switch (Platform::Application::GetPlatform()) {
    case RuntimePlatform::Android: return MainAppFolderOnAndroid(Platform::Application::PersistentDataPath(), mainAppIdAndroid);
    case RuntimePlatform::IPhonePlayer: return IOsSharedPathHelper::GetSharedFolderPath(iOSAppGroupIdentifier);
    case RuntimePlatform::WindowsEditor: return Platform::Path::Combine(Platform::Application::DeviceRoot(), editorWorkingFolder);
    // An empty string means that no hand-over folder exists on this platform; MeetingFilePath
    // tests for it before any meeting record is written.
    default: return {};
    }
}

std::string GameManager::GetWorkingPath() {
    std::string result = WorkingFolder(m_MainAppIdAndroid, m_iOSAppGroupIdentifier, m_EditorWorkingFolder);
    if (result.empty()) Platform::Log::Error("Path to file is empty");
    return result;
}

Platform::Task<void> GameManager::LoadPresentation(std::string workingPath, std::string fileName) {
    Platform::Task<void> task = LoadPresentationAsync(std::move(workingPath), std::move(fileName));
    // The task is both handed to FireAndForget and returned, so Initialize can drop the result
    // while another caller can await it.
    Platform::FireAndForget(task, "GameManager.LoadPresentation");
    return task;
}

// The strings are taken by value so that they live in the coroutine's frame; a reference could
// dangle once the caller has returned and the file is still being read.
Platform::Task<void> GameManager::LoadPresentationAsync(std::string workingPath, std::string fileName) {
    // Both flags change before the first suspension. A focus change during the read then finds a
    // load running, and a tracker that becomes ready meanwhile does not start a search with the
    // previous content.
    m_AssetBundleLoaded = false;
    m_AssetBundleIsLoading = true;
    SwitchToState(AppState::LoadingContent);
    // Started with the load, long before the position is needed: LocationForMeetingEnd reads it
    // when the meeting ends.
    Platform::LocationService::Instance().Start(10.0f, 10.0f);

    // Taken before suspending, because `this` may be destroyed during the read and its members
    // must not be touched until the reference has been tested.
    Platform::Ref<GameManager> self = GetRef<GameManager>();
    std::optional<Orvanto::XR::AssetBundleInfo> descriptor;
    std::exception_ptr failure;
    try {
        descriptor = co_await AssetBundleInfoReader::LoadInfoFile(workingPath, fileName);
    } catch (...) {
        // Only stored here: handling the failure changes members and triggers events, which must
        // wait until `self` has been tested.
        failure = std::current_exception();
    }
    // The scene may have gone while the file was read.
    if (!self) co_return;

    if (failure) {
        // Recover instead of leaving the loading flag set for ever (which would block every later
        // load): report it, and show that the content did not load.
        Platform::Log::Error("<color=red>Reading the info file " + Platform::Path::Combine(workingPath, fileName) +
                             " failed: " + Platform::DescribeException(failure) + "</color>");
        m_AssetBundleIsLoading = false;
        EventManager::TriggerEvent(EventDefinition::UIAssetBundleIsNull, EventParam{});
        co_return;
    }

    AssetBundleHandler* handler = m_AssetBundleHandler.Get();
    // A descriptor means a new hand-over. LoadInfoFile deletes the file once read, so the next
    // focus change without a new file finds no descriptor and can reuse the loaded content further
    // down.
    if (descriptor) {
        EventManager::TriggerEvent(EventDefinition::UIOpenedFromOVT, EventParam{.Error = false});
        if (const auto meetingFile = MeetingFilePath("start"))
            Orvanto::XR::MeetingInfoHandler::SaveStartMeetingTime(*meetingFile, Orvanto::XR::DateTimeOffset::Now());
        if (handler) {
            // The loading flag stays set on this path, since the outcome arrives later as an
            // AssetBundleLoaded event and OnAssetBundleLoaded clears it.
            handler->LoadAssetBundle(*descriptor);
        } else {
            // Nothing can load it (the handler's lookup has logged why).
            m_AssetBundleIsLoading = false;
            EventManager::TriggerEvent(EventDefinition::UIAssetBundleIsNull, EventParam{});
        }
        co_return;
    }
    if (handler && handler->LoadedAssetBundleInfo()) {
        // Set again because the start of this method cleared it, although the handler still knows
        // its content. Only the placed instance is dropped, and the user searches for a surface
        // anew.
        m_AssetBundleLoaded = true;
        Platform::Log::Info("<color=yellow>Opened from backgroud?</color>");
        EventManager::TriggerEvent(EventDefinition::OpenedFromBackground, EventParam{});
        handler->DestroyAssetBundleInstance();
        SwitchToState(AppState::SurfaceSearching);
        m_AssetBundleIsLoading = false;
        co_return;
    }
    Platform::Log::Info("Not opened from OVT App");
    // Neither a file nor earlier content: the viewer was started on its own. The state remains
    // LoadingContent, and TryOVTAR can load the example from here.
    EventManager::TriggerEvent(EventDefinition::UIOpenedFromOVT, EventParam{.Error = true});
    m_AssetBundleIsLoading = false;
}

// --- Return, example content and quit --------------------------------------------------------------

std::optional<std::string> GameManager::MeetingFilePath(const char* moment) const {
    // Without a working folder the bare name would land in the process's current folder, outside
    // the device, and overwrite whatever "meeting.info" lies there.
    if (m_WorkingPath.empty()) {
        Platform::Log::Info(
            fmt::format("<color=yellow>The meeting {} is not recorded: no working folder is known</color>", moment));
        return std::nullopt;
    }
    // Start and end share one file; `moment` only words the log line above.
    return Platform::Path::Combine(m_WorkingPath, k_MeetingFileName);
}

Platform::LocationInfo GameManager::LocationForMeetingEnd() {
    Platform::LocationService& service = Platform::LocationService::Instance();
    const Platform::LocationServiceStatus status = service.Status();
    // The meeting end is recorded without waiting for a position: in these two states an empty
    // LocationInfo is returned, and any other status goes on to the service's last data.
    if (status == Platform::LocationServiceStatus::Initializing || status == Platform::LocationServiceStatus::Failed) {
        Platform::Log::Info("Unable to determine device location");
        return {};
    }
    return service.LastData();
}

Platform::Task<void> GameManager::BackToOVTApp() {
    Platform::Task<void> task = BackToOVTAppAsync();
    Platform::FireAndForget(task, "GameManager.BackToOVTApp");
    return task;
}

Platform::Task<void> GameManager::BackToOVTAppAsync() {
    const std::optional<std::string> path = MeetingFilePath("end");
    // Read before the service is stopped further down, and before the coroutine suspends.
    const Platform::LocationInfo location = LocationForMeetingEnd();
    EventManager::TriggerEvent(EventDefinition::UILoadingScreen, EventParam{});
    Platform::Ref<GameManager> self = GetRef<GameManager>();
    if (path) {
        // Awaited before the main app is opened, so the record is complete by the time the other
        // app can look for it.
        co_await Orvanto::XR::MeetingInfoHandler::SaveEndMeetingTime(*path, Orvanto::XR::DateTimeOffset::Now(), location);
        if (!self) co_return;
    }
    if (AssetBundleHandler* handler = m_AssetBundleHandler.Get()) handler->ClearAssetBundle();
    Platform::LocationService::Instance().Stop();
    // On other platforms, the editor included, no app is opened and the method simply ends.
    switch (Platform::Application::GetPlatform()) {
    case Platform::RuntimePlatform::Android:
        CrossPlatformUtils::Android_OpenAnotherApp(m_MainAppIdAndroid).OpenAnotherApp();
        break;
    case Platform::RuntimePlatform::IPhonePlayer: CrossPlatformUtils::IOs_OpenAnotherApp(m_MainAppIdiOS).OpenAnotherApp(); break;
    default: break;
    }
}

Platform::Task<void> GameManager::TryOVTAR() {
    Platform::Task<void> task = TryOVTARAsync();
    Platform::FireAndForget(task, "GameManager.TryOVTAR");
    return task;
}

Platform::Task<void> GameManager::TryOVTARAsync() {
    const std::string folder = Platform::Path::Combine(Platform::Application::PersistentDataPath(), k_ExampleFolder);
    Platform::Ref<GameManager> self = GetRef<GameManager>();
    // Failed reads and writes are logged inside and do not throw, so the load below is tried
    // either way and can use a copy installed earlier. Only a save folder that cannot be created
    // ends the method here.
    co_await LocalAssetBundlesHandler::ReadFromStreamingAssetsAndSave(folder, k_ExampleName);
    if (!self) co_return;
    // k_ExampleName serves twice, as the file's name in the folder and as the name of the object
    // to show from the package.
    LoadExampleContent(Orvanto::XR::AssetBundleInfo(Platform::Path::Combine(folder, k_ExampleName), k_ExampleName, 0));
}

void GameManager::LoadExampleContent(std::optional<Orvanto::XR::AssetBundleInfo> infoFile) {
    // After a start without a hand-over the state is already LoadingContent and this does nothing;
    // coming from a presentation it brings back the loading screen.
    SwitchToState(AppState::LoadingContent);
    if (!infoFile) {
        Platform::Log::Info("<color=red>Info file for example content not created</color>");
        return;
    }
    EventManager::TriggerEvent(EventDefinition::UIOpenedFromOVT, EventParam{});
    if (AssetBundleHandler* handler = m_AssetBundleHandler.Get()) {
        handler->LoadAssetBundle(*infoFile);
    } else {
        EventManager::TriggerEvent(EventDefinition::UIAssetBundleIsNull, EventParam{});
    }
}

void GameManager::OnApplicationQuit() {
    // A quit before the controller started (the permission wait) knows no working folder yet.
    const std::optional<std::string> path = MeetingFilePath("end");
    if (!path) return;
    Platform::Task<void> record =
        Orvanto::XR::MeetingInfoHandler::SaveEndMeetingTime(*path, Orvanto::XR::DateTimeOffset::Now(), LocationForMeetingEnd());
    Platform::FireAndForget(record, "GameManager.OnApplicationQuit");
    // The process may end right after the quit: hold it until the record is written, but not for
    // ever (a stuck disk must not keep the viewer from ending).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_QuitRecordWaitMilliseconds);
    // The loop runs queued main-thread jobs because the coroutines here resume on this thread, and
    // plain blocking could keep the record from ever completing. The steady clock keeps the limit
    // independent of changes to the system time.
    while (!record.IsCompleted() && std::chrono::steady_clock::now() < deadline)
        Platform::MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(10));
    // Running out of time is only logged, and the quit goes on.
    if (!record.IsCompleted())
        Platform::Log::Error(
            fmt::format("<color=red>The meeting end was still being written when the viewer quit (waited {} ms)</color>",
                        k_QuitRecordWaitMilliseconds));
}

} // namespace Orvanto::AR
