#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class RuntimePlatform { Android, IPhonePlayer, WindowsPlayer, WindowsEditor, Other };

// The device's language setting.
enum class SystemLanguage { English, Czech, Slovak, German, French, Spanish, Italian, Polish, Unknown };

std::string_view ToString(RuntimePlatform platform);
std::string_view ToString(SystemLanguage language);
// "android", "ios", "editor", "windows", "other" (and the enum names); nothing when unknown.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view text);
// Language names as ToString gives them, case-insensitive; nothing when unknown.
std::optional<SystemLanguage> ParseSystemLanguage(std::string_view text);

// What the host chooses at start: which device the viewer runs on.
struct DeviceProfile {
    RuntimePlatform Platform = RuntimePlatform::WindowsEditor;
    // Folder standing for the device's file system. Empty: a fresh temporary folder, removed
    // when the process ends.
    std::string DeviceRoot;
    // The viewer's own identity as the device knows it.
    std::string PackageName = "com.orvanto.arviewer";
    std::string ProductName = "OrvantoAR";
    std::string CompanyName = "Orvanto";
    // Empty: the program's version.
    std::string Version;
    SystemLanguage Language = SystemLanguage::English;
    int ScreenWidth = 1080;
    int ScreenHeight = 1920;
    // URL schemes the device cannot open (OpenURL fails for them), e.g. a main app not installed.
    std::vector<std::string> FailingUrlSchemes;
    // When set, this folder is copied into the streaming-assets folder at start (the packaged
    // assets of the build).
    std::string StreamingAssetsSource;
    // When set, StreamingAssetsPath gives this URL instead (packaged assets served from
    // elsewhere, e.g. "http://127.0.0.1:8080"); the folder stays where it is.
    std::string StreamingAssetsUrl;
};

// Application facts and requests to the operating system. Configure once at start (the host
// does); everything else reads. Main thread only unless said otherwise.
class Application {
public:
    // Chooses the device: creates its folder layout under the device root and sets the screen.
    // Throws std::runtime_error when the folders cannot be created.
    static void Configure(const DeviceProfile& profile);
    // Back to the unconfigured state (an editor profile with a temporary root, made on first use)
    // and clears the quit flag; the device journal is left alone. For tests.
    static void Reset();
    static const DeviceProfile& Profile();

    static RuntimePlatform GetPlatform();
    static bool IsEditor() { return GetPlatform() == RuntimePlatform::WindowsEditor; }

    // Any thread.
    static std::string DeviceRoot();
    static std::string PersistentDataPath();
    // The packaged assets folder as the viewer sees it: a "file://" URL on Android (the assets
    // live inside the installed package there), a plain folder elsewhere.
    static std::string StreamingAssetsPath();
    // The plain folder behind StreamingAssetsPath on every platform (for the host that fills it).
    static std::string StreamingAssetsFolder();
    // Temporary and cache folder of the app.
    static std::string TemporaryCachePath();

    static std::string Version();
    static SystemLanguage GetSystemLanguage();
    static std::string_view PackageName();

    // Asks the application to end. Recorded in the device journal ("Quit"); the host loop reads
    // IsQuitRequested and stops after the current frame.
    static void Quit();
    static bool IsQuitRequested();

    // Hands a URL to the operating system and returns at once. Recorded in the device journal as
    // "OpenURL <url>". For a scheme the device cannot open the entry is "OpenURLFailed <url>" and
    // std::runtime_error is thrown, so that callers can fall back. On iOS a URL that opens brings
    // the app answering to it to the front: the viewer loses focus at the start of the next frame
    // (see TakeFocusLoss).
    static void OpenURL(std::string_view url);
    // True once after the device took the screen from the viewer (another app came to the front);
    // the scene runtime asks at the start of each frame and tells the scene.
    static bool TakeFocusLoss();
    // Focus as the scene was last told it (Runtime::BroadcastFocus calls NoteFocus), and how many
    // times it was lost so far: a caller notes the count and later sees whether the user left.
    static void NoteFocus(bool hasFocus);
    static bool HasFocus();
    static int FocusLosses();
    // Simulation control: whether OpenURL succeeds for a scheme from now on (an app that answers
    // to it installed or removed). Changes the profile's FailingUrlSchemes.
    static void SetUrlSchemeOpens(std::string_view scheme, bool opens);
};

} // namespace Platform
