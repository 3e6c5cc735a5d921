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
#include <memory>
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

// The URL call returns before the other app comes to the front: what happens next is seen in
// the frames that follow. An installed app takes the focus in the next frame and nothing else is
// opened; a scheme that does not open gets the App Store page at once; a scheme that opens but
// leaves the viewer in front (nothing took over) gets it a second later.
TEST_F(LauncherTest, IOsOpensTheSchemeWithTheDataFolderAndTheStoreOnlyWhenNothingTookOver) {
    enum class Device { Installed, NotInstalled, StaysInFront };
    for (Device device : {Device::Installed, Device::NotInstalled, Device::StaysInFront}) {
        SCOPED_TRACE(static_cast<int>(device));
        Configure(RuntimePlatform::IPhonePlayer);
        Platform::Runtime runtime;
        const std::string appUrl = "orvantopresenter:?path=" + Platform::Application::PersistentDataPath();
        if (device == Device::NotInstalled) Platform::InstalledApps::SetInstalled({}, "orvantopresenter", false);

        IOs_OpenAnotherApp launcher("orvantopresenter");
        launcher.OpenAnotherApp();
        // A device that keeps the viewer in front: the loss the URL caused is taken back unseen.
        if (device == Device::StaysInFront) {
            ASSERT_TRUE(Platform::Application::TakeFocusLoss());
        }
        const std::size_t atOnce = DeviceJournal::Instance().Lines().size();
        for (int frame = 0; frame < 45; ++frame) runtime.Tick(1.0f / 30.0f); // 1.5 s

        const auto lines = DeviceJournal::Instance().Lines();
        switch (device) {
        case Device::Installed:
            EXPECT_THAT(lines, ElementsAre("URL opened: " + appUrl));
            EXPECT_FALSE(Platform::Application::HasFocus());
            break;
        case Device::NotInstalled:
            EXPECT_THAT(lines, ElementsAre("URL could not be opened: " + appUrl, "URL opened: " + launcher.AppStoreUrl()));
            EXPECT_EQ(atOnce, 2u) << "the store page without waiting";
            break;
        case Device::StaysInFront:
            EXPECT_THAT(lines, ElementsAre("URL opened: " + appUrl, "URL opened: " + launcher.AppStoreUrl()));
            EXPECT_EQ(atOnce, 1u) << "the store page only after the second";
            break;
        }
        EXPECT_EQ(runtime.PendingInvokes(), 0u);
        Platform::ResetDeviceSimulation();
        Platform::Application::Reset();
    }
}

// The launcher of a return is dropped as soon as it was used: the later look must not need it.
TEST_F(LauncherTest, IOsLooksAgainAfterTheLauncherIsGone) {
    Configure(RuntimePlatform::IPhonePlayer);
    Platform::Runtime runtime;
    std::make_unique<IOs_OpenAnotherApp>("orvantopresenter", "https://store.example/app")->OpenAnotherApp();
    ASSERT_TRUE(Platform::Application::TakeFocusLoss());
    for (int frame = 0; frame < 45; ++frame) runtime.Tick(1.0f / 30.0f);
    EXPECT_EQ(DeviceJournal::Instance().Details("OpenURL").back(), "https://store.example/app");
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
    for (const Case& c :
         {Case{RuntimePlatform::Android, "com.orvanto.presenter"}, Case{RuntimePlatform::WindowsEditor, "/opt/presenter"},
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
