// The launchers against the simulated device: the Android bridge (installed packages, handles),
// URL opening with schemes that open or fail, and real process starts on the desktop.
#include "launch/android_open_another_app.h"
#include "launch/ios_open_another_app.h"
#include "launch/open_another_app.h"
#include "launch/windows_open_another_app.h"

#include "platform/app/application.h"
#include "platform/app/device_journal.h"
#include "platform/device/android_bridge.h"
#include "platform/device/device_simulation.h"
#include "platform/device/installed_apps.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace Orvanto::CrossPlatformUtils;
using Platform::DeviceJournal;
using Platform::RuntimePlatform;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* k_MainApp = "com.orvanto.presenter";

class LauncherTest : public ::testing::Test {
protected:
    void Configure(RuntimePlatform platform) {
        Platform::DeviceProfile profile;
        profile.Platform = platform;
        profile.DeviceRoot = m_Folder.File("device");
        Platform::Application::Configure(profile);
        Platform::ResetDeviceSimulation();
    }
    void TearDown() override {
        Platform::ResetDeviceSimulation();
        Platform::Application::Reset();
    }
    Platform::Android::SimulatedJavaBridge& Bridge() { return *Platform::SimulatedBridge(); }

    TestSupport::TempFolder m_Folder;
    Platform::ScopedLogCapture m_Log;
};

TEST_F(LauncherTest, AndroidStartsAnInstalledAppAndOpensNoUrl) {
    Configure(RuntimePlatform::Android);
    Platform::InstalledApps::SetInstalled(k_MainApp, {}, true);
    Android_OpenAnotherApp(k_MainApp).OpenAnotherApp();
    EXPECT_THAT(DeviceJournal::Instance().Lines(), ElementsAre("app opened: com.orvanto.presenter"));
    EXPECT_EQ(Bridge().LiveHandles(), 0u) << "activity, package manager and intent released";
    EXPECT_THAT(m_Log.Lines(), IsEmpty());
}

// Not installed, a package manager that throws, no running activity: each ends on the store page,
// exactly one URL, named in the error log, with no handle left behind.
TEST_F(LauncherTest, AndroidOpensTheStorePageWhenTheAppCannotBeLaunched) {
    enum class Why { NotInstalled, LookupFails, NoActivity };
    for (Why why : {Why::NotInstalled, Why::LookupFails, Why::NoActivity}) {
        SCOPED_TRACE(static_cast<int>(why));
        Configure(RuntimePlatform::Android);
        m_Log.Clear();
        if (why != Why::NotInstalled) Platform::InstalledApps::SetInstalled(k_MainApp, {}, true);
        if (why == Why::LookupFails) Bridge().SetLaunchIntentLookupFails(true);
        if (why == Why::NoActivity) Bridge().SetHasActivity(false);

        Android_OpenAnotherApp(k_MainApp).OpenAnotherApp();
        EXPECT_THAT(DeviceJournal::Instance().Details("OpenURL"), ElementsAre("market://details?id=com.orvanto.presenter"));
        EXPECT_EQ(DeviceJournal::Instance().Count("StartActivity"), 0u);
        EXPECT_THAT(m_Log.Lines(), ElementsAre("E: Opening URL: market://details?id=com.orvanto.presenter"));
        EXPECT_EQ(Bridge().LiveHandles(), 0u);
    }
}

TEST_F(LauncherTest, AndroidStorePageThatCannotOpenIsLoggedNotThrown) {
    Configure(RuntimePlatform::Android);
    Platform::Application::SetUrlSchemeOpens("market", false);
    EXPECT_NO_THROW(Android_OpenAnotherApp(k_MainApp).OpenAnotherApp());
    EXPECT_THAT(DeviceJournal::Instance().Lines(),
                ElementsAre("URL could not be opened: market://details?id=com.orvanto.presenter"));
    EXPECT_EQ(m_Log.Lines().size(), 2u);
}

// A launcher whose scene clock moves on by a set amount while the URL is opened.
class TimedIOsLauncher : public IOs_OpenAnotherApp {
public:
    TimedIOsLauncher(std::string path, double advance) : IOs_OpenAnotherApp(std::move(path)), m_Advance(advance) {}

protected:
    double TimeSinceLevelLoad() const override {
        const double now = m_Now;
        m_Now += m_Advance;
        return now;
    }

private:
    double m_Advance;
    mutable double m_Now = 5.0;
};

TEST_F(LauncherTest, IOsOpensTheSchemeWithTheDataFolderThenTheStoreByTheOneSecondRule) {
    Configure(RuntimePlatform::IPhonePlayer);
    const std::string appUrl = "orvantopresenter:?path=" + Platform::Application::PersistentDataPath();

    // The scene clock does not move during the call: the App Store page follows.
    IOs_OpenAnotherApp launcher("orvantopresenter");
    launcher.OpenAnotherApp();
    EXPECT_THAT(DeviceJournal::Instance().Details("OpenURL"), ElementsAre(appUrl, launcher.AppStoreUrl()));

    // More than a second went by: the app took over, nothing else is opened.
    DeviceJournal::Instance().Clear();
    TimedIOsLauncher(std::string("orvantopresenter"), 1.5).OpenAnotherApp();
    EXPECT_THAT(DeviceJournal::Instance().Details("OpenURL"), ElementsAre(appUrl));

    // Exactly one second is not more than one.
    DeviceJournal::Instance().Clear();
    TimedIOsLauncher(std::string("orvantopresenter"), 1.0).OpenAnotherApp();
    EXPECT_EQ(DeviceJournal::Instance().Count("OpenURL"), 2u);

    // The scheme fails (the app is not installed): the App Store page, however long it took.
    DeviceJournal::Instance().Clear();
    Platform::InstalledApps::SetInstalled({}, "orvantopresenter", false);
    TimedIOsLauncher(std::string("orvantopresenter"), 5.0).OpenAnotherApp();
    EXPECT_THAT(DeviceJournal::Instance().Lines(),
                ElementsAre("URL could not be opened: " + appUrl, "URL opened: " + launcher.AppStoreUrl()));
}

TEST_F(LauncherTest, WindowsStartsARealProgramWithThePathAsTheProgram) {
    Configure(RuntimePlatform::WindowsEditor);
    // A program whose name holds shell syntax: started as one file, nothing of it is run by a shell.
    const std::filesystem::path program = m_Folder.Path() / "open app; touch injected";
    m_Folder.Write(program.filename().string(), "#!/bin/sh\ntouch \"$0.ran\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    Windows_OpenAnotherApp(program.string()).OpenAnotherApp();
    const auto marker = program.string() + ".ran";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker)) << "the program ran";
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Path() / "injected"));
    EXPECT_FALSE(std::filesystem::exists("injected"));
    EXPECT_THAT(DeviceJournal::Instance().Lines(), ElementsAre("program started: " + program.string()));
    EXPECT_THAT(m_Log.Lines(), IsEmpty());
}

TEST_F(LauncherTest, WindowsLogsAProgramThatCannotBeStarted) {
    Configure(RuntimePlatform::WindowsPlayer);
    const std::string missing = m_Folder.File("no-such-program");
    const std::string notExecutable = m_Folder.Write("data.txt", "text").string();
    for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
             {missing, "No such file or directory"}, {notExecutable, "Permission denied"}, {"", "No such file or directory"}}) {
        m_Log.Clear();
        Windows_OpenAnotherApp(path).OpenAnotherApp();
        EXPECT_THAT(m_Log.Lines(), ElementsAre("E: [OpenAnotherApp]: Cannot open app (" + path + ": " + reason + ")."));
    }
    EXPECT_EQ(DeviceJournal::Instance().Count("ProcessStartFailed"), 3u);
    EXPECT_EQ(DeviceJournal::Instance().Count("ProcessStart"), 0u);
}

TEST_F(LauncherTest, TheComponentHoldsTheLauncherOfItsPlatform) {
    struct Case {
        RuntimePlatform Platform;
        const char* ExpectedPath; // nullptr: no launcher
    };
    for (const Case& c : {Case{RuntimePlatform::Android, "com.orvanto.presenter"}, Case{RuntimePlatform::WindowsEditor, "/opt/presenter"},
                          Case{RuntimePlatform::WindowsPlayer, "/opt/presenter"}, Case{RuntimePlatform::IPhonePlayer, nullptr},
                          Case{RuntimePlatform::Other, nullptr}}) {
        SCOPED_TRACE(std::string(Platform::ToString(c.Platform)));
        Configure(c.Platform);
        Platform::Runtime runtime;
        auto& object = runtime.ActiveScene().CreateObject("Launcher");
        object.SetActive(false); // fields are set before the creation step, as a scene file does
        auto& component = object.AddComponent<OpenAnotherApp>();
        component.SetAndroidAppPath("com.orvanto.presenter");
        component.SetWindowsAppPath("/opt/presenter");
        object.SetActive(true);
        if (!c.ExpectedPath) {
            EXPECT_EQ(component.Launcher(), nullptr);
            component.OpenApp();
            EXPECT_THAT(DeviceJournal::Instance().Lines(), IsEmpty()) << "nothing is opened";
            continue;
        }
        ASSERT_NE(component.Launcher(), nullptr);
        EXPECT_EQ(component.Launcher()->Path(), c.ExpectedPath);
        component.SetAndroidAppPath("com.other");
        component.SetWindowsAppPath("/opt/other");
        component.CreateComponent();
        EXPECT_EQ(component.Launcher()->Path(), c.Platform == RuntimePlatform::Android ? "com.other" : "/opt/other");
    }
}

} // namespace
