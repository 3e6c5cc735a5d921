/*
 * Simulates the device the viewer runs on: a DeviceProfile becomes a set of folders on disk, and
 * opening a URL or quitting becomes a journal record plus a flag. The state is process-wide.
 * Configure fills it; accessors that go through Configured() fill it with a default profile if
 * nothing has done so yet, so a chosen profile should be set before the first of them runs. A
 * focus loss travels in two steps: OpenURL leaves it pending for TakeFocusLoss, and NoteFocus
 * counts the actual change, which FocusLosses reports.
 */
#include "platform/app/application.h"

#include "platform/app/device_journal.h"
#include "platform/app/file_url.h"
#include "platform/app/path.h"
#include "platform/app/screen.h"
#include "platform/fs/files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>

#ifndef ORVANTO_VERSION
// Used by Version() when the build defines no version and the profile leaves its own empty.
#define ORVANTO_VERSION "0.0.0"
#endif

namespace Platform {

namespace fs = std::filesystem;

namespace {

// StreamingAssetsFolder is the place on disk that gets created and filled; StreamingAssetsPath is
// what callers are told, which can be a URL instead of a folder.
struct Layout {
    std::string PersistentData;
    std::string StreamingAssetsFolder;
    std::string StreamingAssetsPath;
    std::string TemporaryCache;
};

// QuitRequested is atomic because Quit and IsQuitRequested use it without taking Mutex.
struct State {
    std::mutex Mutex;
    bool Configured = false;
    DeviceProfile Profile;
    Layout Paths;
    std::atomic<bool> QuitRequested{false};
    // Main thread only.
    bool FocusLossPending = false;
    // Starts true, so a first NoteFocus(false) already counts as a loss.
    bool HasFocus = true;
    // A running count, so that a caller can remember it and later tell whether focus was lost in
    // between, as IOs_OpenAnotherApp does.
    int FocusLosses = 0;
};

// Built on first use, so it is ready even for a call made during static initialisation.
State& GetState() {
    static State state;
    return state;
}

// Lets platform names, languages and URL schemes be compared without regard to case. The lambda
// takes unsigned char because std::tolower is undefined for negative values, which a plain char
// holding a non-ASCII byte can have.
std::string Lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// A fixed container id per app, a version-4 UUID as iOS makes them; real devices draw a random
// one, the simulation keeps runs reproducible.
const char* k_ContainerId = "4C1D0A5E-0B7A-4E1F-9C3D-7A2E5B8F0D61";

// Only puts the path strings together; ConfigureLocked creates the folders. Each platform branch
// must fill all four paths, since three are created on disk and the fourth is handed to callers.
Layout MakeLayout(const DeviceProfile& p) {
    const std::string& root = p.DeviceRoot;
    Layout l;
    switch (p.Platform) {
    case RuntimePlatform::Android:
        // External app-specific storage: .../Android/data/<package>/files, whose parent is named
        // by the package, so the main app's folder is the sibling with its own package name.
        l.PersistentData = Path::Combine(root, "storage/emulated/0/Android/data/" + p.PackageName + "/files");
        l.TemporaryCache = Path::Combine(root, "storage/emulated/0/Android/data/" + p.PackageName + "/cache");
        l.StreamingAssetsFolder = Path::Combine(root, "data/app/" + p.PackageName + "/base.apk/assets");
        // Only the Android branch hands out a file URL here; the others give the plain folder.
        l.StreamingAssetsPath = FileUrl(l.StreamingAssetsFolder);
        break;
    // The braces limit data to this case: without them the later labels would jump past its
    // initialisation, which C++ rejects.
    case RuntimePlatform::IPhonePlayer: {
        const std::string data = Path::Combine(root, std::string("var/mobile/Containers/Data/Application/") + k_ContainerId);
        l.PersistentData = Path::Combine(data, "Documents");
        l.TemporaryCache = Path::Combine(data, "Library/Caches");
        l.StreamingAssetsFolder = Path::Combine(root, std::string("var/containers/Bundle/Application/") + k_ContainerId + "/" +
                                                          p.ProductName + ".app/Data/Raw");
        l.StreamingAssetsPath = l.StreamingAssetsFolder;
        break;
    }
    // Shares its persistent and cache folders with WindowsPlayer; only the streaming assets
    // differ, coming from the project instead of the installed program.
    case RuntimePlatform::WindowsEditor: {
        const std::string project = Path::Combine(root, "Projects/" + p.ProductName);
        l.PersistentData = Path::Combine(root, "Users/user/AppData/LocalLow/" + p.CompanyName + "/" + p.ProductName);
        l.TemporaryCache = Path::Combine(root, "Users/user/AppData/Local/Temp/" + p.CompanyName + "/" + p.ProductName);
        l.StreamingAssetsFolder = Path::Combine(project, "Assets/StreamingAssets");
        l.StreamingAssetsPath = l.StreamingAssetsFolder;
        break;
    }
    case RuntimePlatform::WindowsPlayer:
        l.PersistentData = Path::Combine(root, "Users/user/AppData/LocalLow/" + p.CompanyName + "/" + p.ProductName);
        l.TemporaryCache = Path::Combine(root, "Users/user/AppData/Local/Temp/" + p.CompanyName + "/" + p.ProductName);
        l.StreamingAssetsFolder =
            Path::Combine(root, "Program Files/" + p.ProductName + "/" + p.ProductName + "_Data/StreamingAssets");
        l.StreamingAssetsPath = l.StreamingAssetsFolder;
        break;
    case RuntimePlatform::Other:
        l.PersistentData = Path::Combine(root, "home/user/.config/" + p.CompanyName + "/" + p.ProductName);
        l.TemporaryCache = Path::Combine(root, "tmp/" + p.CompanyName + "/" + p.ProductName);
        l.StreamingAssetsFolder = Path::Combine(root, "opt/" + p.ProductName + "/Data/StreamingAssets");
        l.StreamingAssetsPath = l.StreamingAssetsFolder;
        break;
    }
    // Replaces only what callers are told. The folder on disk keeps its platform location and is
    // still created and filled.
    if (!p.StreamingAssetsUrl.empty()) {
        l.StreamingAssetsPath = p.StreamingAssetsUrl;
    }
    return l;
}

// Device roots made because the host named none belong to the process: removed when it ends.
struct TemporaryRoots {
    std::mutex Mutex;
    std::vector<std::string> Folders;
    ~TemporaryRoots() {
        for (const auto& folder : Folders) {
            // The error_code overload reports failure without throwing; a filesystem exception
            // leaving this destructor would end the process.
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    }
};

// Each call makes a new folder, so configuring again with an empty DeviceRoot starts on an empty
// device while the earlier folder stays until the process ends.
std::string MakeTemporaryRoot() {
    static TemporaryRoots roots;
    std::string pattern = (fs::temp_directory_path() / "orvanto-device-XXXXXX").string();
    // mkdtemp creates the folder and writes its real name over the six X characters, which is why
    // it gets the string's own buffer and pattern is the result afterwards.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary device root folder in " + fs::temp_directory_path().string());
    }
    std::lock_guard lock(roots.Mutex);
    roots.Folders.push_back(pattern);
    // Nobody keeps its files: a replacement needs to be atomic, not flushed to the disk.
    Fs::SetDurableWrites(pattern, false);
    return pattern;
}

// The caller holds s.Mutex. The profile is taken by value because its root is rewritten here. The
// state is assigned only at the end, so a folder or copy step that throws leaves the previous
// profile and paths in force, though folders already made remain.
void ConfigureLocked(State& s, DeviceProfile profile) {
    if (profile.DeviceRoot.empty()) {
        profile.DeviceRoot = MakeTemporaryRoot();
    }
    // Keep the root absolute: paths handed to the viewer are absolute on every device.
    std::error_code ec;
    fs::path absolute = fs::absolute(profile.DeviceRoot, ec);
    if (!ec) {
        profile.DeviceRoot = absolute.lexically_normal().string();
        // lexically_normal keeps a trailing slash, so "/a/b/" becomes "/a/b" here; the size check
        // leaves a bare "/" alone.
        while (profile.DeviceRoot.size() > 1 && profile.DeviceRoot.back() == '/') {
            profile.DeviceRoot.pop_back();
        }
    }
    Layout layout = MakeLayout(profile);
    for (const auto& folder : {layout.PersistentData, layout.StreamingAssetsFolder, layout.TemporaryCache}) {
        // A folder that already exists is no error, so configuring twice on one root works and
        // keeps its files.
        fs::create_directories(folder, ec);
        if (ec) {
            throw std::runtime_error("cannot create the device folder " + folder + ": " + ec.message());
        }
    }
    if (!profile.StreamingAssetsSource.empty()) {
        // Merges into the folder: files of the same name are overwritten, others already there
        // stay.
        fs::copy(profile.StreamingAssetsSource, layout.StreamingAssetsFolder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) {
            throw std::runtime_error("cannot copy the streaming assets from " + profile.StreamingAssetsSource + ": " +
                                     ec.message());
        }
    }
    Screen::SetResolution(profile.ScreenWidth, profile.ScreenHeight);
    // The moves come last because the layout and the screen size are read from the profile first.
    s.Profile = std::move(profile);
    s.Paths = std::move(layout);
    s.Configured = true;
}

// Configures a default device on first need. It takes the mutex itself and has released it on
// return, so a caller that needs the lock takes it afterwards.
State& Configured() {
    State& s = GetState();
    std::lock_guard lock(s.Mutex);
    if (!s.Configured) {
        ConfigureLocked(s, DeviceProfile());
    }
    return s;
}

// A copy of one configured path, taken under the lock (Configure may run on another thread).
std::string ConfiguredPath(std::string Layout::*path) {
    // This call must come before the lock below: std::mutex is not recursive, and holding it here
    // would deadlock.
    State& s = Configured();
    std::lock_guard lock(s.Mutex);
    return s.Paths.*path;
}

} // namespace

// The switch has no default, so a compiler can warn about a platform left out; the last return
// covers values outside the enum's names.
std::string_view ToString(RuntimePlatform platform) {
    switch (platform) {
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
    case RuntimePlatform::WindowsEditor: return "WindowsEditor";
    case RuntimePlatform::Other: return "Other";
    }
    return "Other";
}

// ParseSystemLanguage compares against these names, so changing one also changes what it accepts.
std::string_view ToString(SystemLanguage language) {
    switch (language) {
    case SystemLanguage::English: return "English";
    case SystemLanguage::Czech: return "Czech";
    case SystemLanguage::Slovak: return "Slovak";
    case SystemLanguage::German: return "German";
    case SystemLanguage::French: return "French";
    case SystemLanguage::Spanish: return "Spanish";
    case SystemLanguage::Italian: return "Italian";
    case SystemLanguage::Polish: return "Polish";
    case SystemLanguage::Unknown: return "Unknown";
    }
    return "Unknown";
}

// Accepts the names ToString gives and the short forms "ios", "editor" and "windows", in any case:
// "iOS" gives IPhonePlayer. Other text gives nullopt, leaving the fallback to the caller.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view text) {
    const std::string t = Lower(text);
    if (t == "android") return RuntimePlatform::Android;
    if (t == "ios" || t == "iphoneplayer") return RuntimePlatform::IPhonePlayer;
    if (t == "editor" || t == "windowseditor") return RuntimePlatform::WindowsEditor;
    if (t == "windows" || t == "windowsplayer") return RuntimePlatform::WindowsPlayer;
    if (t == "other") return RuntimePlatform::Other;
    return std::nullopt;
}

std::optional<SystemLanguage> ParseSystemLanguage(std::string_view text) {
    const std::string t = Lower(text);
    // Tries the values from 0 up to Unknown, so a language numbered after Unknown would not be
    // found. "unknown" itself parses to Unknown, while unmatched text gives nullopt.
    for (int i = 0; i <= static_cast<int>(SystemLanguage::Unknown); ++i) {
        auto language = static_cast<SystemLanguage>(i);
        if (Lower(ToString(language)) == t) {
            return language;
        }
    }
    return std::nullopt;
}

void Application::Configure(const DeviceProfile& profile) {
    State& s = GetState();
    std::lock_guard lock(s.Mutex);
    ConfigureLocked(s, profile);
    // Reached only when configuring succeeded. The focus fields are left as they are; Reset is
    // what puts them back.
    s.QuitRequested = false;
}

// Leaves the device unconfigured: the next accessor that goes through Configured() sets up a
// default one, with a new temporary root if the default profile names none.
void Application::Reset() {
    State& s = GetState();
    std::lock_guard lock(s.Mutex);
    s.Configured = false;
    s.Profile = DeviceProfile();
    s.Paths = Layout();
    s.QuitRequested = false;
    s.FocusLossPending = false;
    s.HasFocus = true;
    s.FocusLosses = 0;
    Screen::Reset();
}

const DeviceProfile& Application::Profile() { return Configured().Profile; }
RuntimePlatform Application::GetPlatform() { return Configured().Profile.Platform; }

std::string Application::DeviceRoot() {
    State& s = Configured();
    std::lock_guard lock(s.Mutex);
    return s.Profile.DeviceRoot;
}

std::string Application::PersistentDataPath() { return ConfiguredPath(&Layout::PersistentData); }

std::string Application::StreamingAssetsPath() { return ConfiguredPath(&Layout::StreamingAssetsPath); }

std::string Application::StreamingAssetsFolder() { return ConfiguredPath(&Layout::StreamingAssetsFolder); }

std::string Application::TemporaryCachePath() { return ConfiguredPath(&Layout::TemporaryCache); }

std::string Application::Version() {
    const auto& v = Configured().Profile.Version;
    return v.empty() ? std::string(ORVANTO_VERSION) : v;
}

SystemLanguage Application::GetSystemLanguage() { return Configured().Profile.Language; }
std::string_view Application::PackageName() { return Configured().Profile.PackageName; }

// Does not end the process; it records the request and raises the flag that IsQuitRequested
// reports.
void Application::Quit() {
    DeviceJournal::Instance().Record("Quit");
    GetState().QuitRequested = true;
}

bool Application::IsQuitRequested() { return GetState().QuitRequested; }

void Application::SetUrlSchemeOpens(std::string_view scheme, bool opens) {
    State& s = Configured();
    std::lock_guard lock(s.Mutex);
    auto& failing = s.Profile.FailingUrlSchemes;
    const std::string key = Lower(scheme);
    // Old entries go first in both cases, so a scheme is listed at most once however it is
    // spelled: failing "HTTPS" and then opening "https" leaves none.
    std::erase_if(failing, [&](const std::string& f) { return Lower(f) == key; });
    if (!opens) {
        failing.push_back(std::string(scheme));
    }
}

void Application::OpenURL(std::string_view url) {
    const auto colon = url.find(':');
    const std::string scheme = Lower(colon == std::string_view::npos ? url : url.substr(0, colon));
    const auto& failing = Configured().Profile.FailingUrlSchemes;
    const bool fails =
        url.empty() || std::any_of(failing.begin(), failing.end(), [&](const std::string& f) { return Lower(f) == scheme; });
    if (fails) {
        DeviceJournal::Instance().Record("OpenURLFailed", url);
        // Callers depend on this exception: IOs_OpenAnotherApp catches it to open the store page
        // at once.
        throw std::runtime_error("cannot open URL: " + std::string(url));
    }
    DeviceJournal::Instance().Record("OpenURL", url);
    // iOS switches to the app that opened the URL; the viewer keeps running to the end of the
    // frame and is told in the next one, so that runs stay reproducible.
    if (GetPlatform() == RuntimePlatform::IPhonePlayer) GetState().FocusLossPending = true;
}

// Reads and clears in one step, so a pending loss is reported once; several URLs opened before the
// call count as one.
bool Application::TakeFocusLoss() { return std::exchange(GetState().FocusLossPending, false); }

void Application::NoteFocus(bool hasFocus) {
    State& s = GetState();
    // Counts only the change from focused to unfocused: the reports false, false, true, false
    // after a reset make two losses.
    if (s.HasFocus && !hasFocus) ++s.FocusLosses;
    s.HasFocus = hasFocus;
}

bool Application::HasFocus() { return GetState().HasFocus; }
int Application::FocusLosses() { return GetState().FocusLosses; }

} // namespace Platform
