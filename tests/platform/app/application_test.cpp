/*
 * Checks the simulated device's process-wide state: the folder layout each platform gets, the
 * values taken from a profile, the journal of URL and quit actions, screen limits and text
 * resource lookup. Most tests build a profile, adjust it, pass it to Application::Configure and
 * then read the result back through static getters or the file system. Because that state outlives
 * a test, the fixture clears it on both sides and gives each test its own folder on disk.
 * Assertions on paths must come after Configure, which settles the root and creates the folders
 * below it.
 */
#include "platform/app/application.h"

#include "platform/app/device_journal.h"
#include "platform/app/path.h"
#include "platform/app/resources.h"
#include "platform/app/screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the folder name, so two tests of this fixture do not
        // write into the same tree.
        root = fs::path(::testing::TempDir()) /
               ("orvanto-app-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed never reached TearDown; its leftover files could satisfy the
        // existence checks here. Removing a folder that does not exist is no error.
        fs::remove_all(root);
        DeviceJournal::Instance().Clear();
    }
    void TearDown() override {
        // Configuration and resource root are let go before the tree they point into is deleted.
        Application::Reset();
        Resources::SetRootFolder({});
        DeviceJournal::Instance().Clear();
        fs::remove_all(root);
    }
    // Only builds the profile; nothing takes effect until a test passes it to Configure, so fields
    // can still be changed first.
    DeviceProfile Profile(RuntimePlatform platform) {
        DeviceProfile p;
        p.Platform = platform;
        p.DeviceRoot = root.string();
        p.PackageName = "com.orvanto.viewer";
        return p;
    }
    fs::path root;
};

// The working-folder rule of the Android hand-over: the second-to-last component of the
// persistent data folder replaced by the main app's package.
std::string AndroidWorkingPath(const std::string& persistent, const std::string& mainApp) {
    // For "/data/com.orvanto.viewer/files", cut is the slash before "files" and before is the one
    // ahead of the package. The prefix up to and including that slash gives "/data/", then come
    // mainApp and "/files". The path needs at least two slashes and no trailing one, or the wrong
    // component is replaced.
    const auto cut = persistent.rfind('/');
    const auto before = persistent.rfind('/', cut - 1);
    return persistent.substr(0, before + 1) + mainApp + persistent.substr(cut);
}

} // namespace

TEST_F(ApplicationTest, FolderLayoutPerPlatform) {
    struct Case {
        RuntimePlatform Platform;
        const char* Persistent; // below the device root
        const char* Streaming;  // what the viewer sees, below "<root>" or as a URL
        const char* StreamingFolder;
    } cases[] = {
        {RuntimePlatform::Android, "storage/emulated/0/Android/data/com.orvanto.viewer/files",
         "file://<root>/data/app/com.orvanto.viewer/base.apk/assets", "data/app/com.orvanto.viewer/base.apk/assets"},
        {RuntimePlatform::IPhonePlayer, "var/mobile/Containers/Data/Application/4C1D0A5E-0B7A-4E1F-9C3D-7A2E5B8F0D61/Documents",
         "<root>/var/containers/Bundle/Application/4C1D0A5E-0B7A-4E1F-9C3D-7A2E5B8F0D61/OrvantoAR.app/Data/Raw",
         "var/containers/Bundle/Application/4C1D0A5E-0B7A-4E1F-9C3D-7A2E5B8F0D61/OrvantoAR.app/Data/Raw"},
        {RuntimePlatform::WindowsEditor, "Users/user/AppData/LocalLow/Orvanto/OrvantoAR",
         "<root>/Projects/OrvantoAR/Assets/StreamingAssets", "Projects/OrvantoAR/Assets/StreamingAssets"},
        {RuntimePlatform::WindowsPlayer, "Users/user/AppData/LocalLow/Orvanto/OrvantoAR",
         "<root>/Program Files/OrvantoAR/OrvantoAR_Data/StreamingAssets",
         "Program Files/OrvantoAR/OrvantoAR_Data/StreamingAssets"},
        {RuntimePlatform::Other, "home/user/.config/Orvanto/OrvantoAR", "<root>/opt/OrvantoAR/Data/StreamingAssets",
         "opt/OrvantoAR/Data/StreamingAssets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.Platform)));
        Application::Configure(Profile(c.Platform));
        // Read back instead of using the fixture's root, since Configure may rewrite the path it
        // was given.
        const std::string r = Application::DeviceRoot();
        EXPECT_EQ(Application::GetPlatform(), c.Platform);
        EXPECT_EQ(Application::PersistentDataPath(), r + "/" + c.Persistent);
        std::string streaming = c.Streaming;
        streaming.replace(streaming.find("<root>"), 6, r);
        EXPECT_EQ(Application::StreamingAssetsPath(), streaming);
        // On Android the streaming path is a URL, which file functions cannot open; the folder
        // getter gives the plain path on every platform.
        EXPECT_EQ(Application::StreamingAssetsFolder(), r + "/" + c.StreamingFolder);
        // The folders exist on the simulated device.
        EXPECT_TRUE(fs::is_directory(Application::PersistentDataPath()));
        EXPECT_TRUE(fs::is_directory(Application::StreamingAssetsFolder()));
        EXPECT_TRUE(fs::is_directory(Application::TemporaryCachePath()));
    }
}

TEST_F(ApplicationTest, AndroidPersistentFolderEndsWithPackageAndFilesSoTheMainAppFolderIsItsSibling) {
    Application::Configure(Profile(RuntimePlatform::Android));
    const std::string persistent = Application::PersistentDataPath();
    EXPECT_EQ(AndroidWorkingPath(persistent, "com.orvanto.main"),
              Application::DeviceRoot() + "/storage/emulated/0/Android/data/com.orvanto.main/files");
}

TEST_F(ApplicationTest, RootIsMadeAbsoluteAndATemporaryOneIsCreatedWhenNoneIsGiven) {
    DeviceProfile p = Profile(RuntimePlatform::WindowsEditor);
    // The folder "x" is never created, so ".." has to be resolved from the text of the path; the
    // trailing slash must go as well.
    p.DeviceRoot = (root / "x" / ".." / "y/").string();
    Application::Configure(p);
    EXPECT_EQ(Application::DeviceRoot(), (root / "y").string());

    p.DeviceRoot.clear();
    Application::Configure(p);
    const std::string temporary = Application::DeviceRoot();
    EXPECT_NE(temporary.find("orvanto-device-"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(Application::PersistentDataPath()));
    // TearDown deletes only the fixture's root, and this folder lies elsewhere.
    fs::remove_all(temporary);
}

TEST_F(ApplicationTest, UnusableRootIsAClearError) {
    fs::create_directories(root);
    // A regular file stands where the root should be, so no folder can be created below it.
    std::ofstream(root / "file") << "x";
    DeviceProfile p = Profile(RuntimePlatform::Android);
    p.DeviceRoot = (root / "file").string();
    EXPECT_THROW(Application::Configure(p), std::runtime_error);
}

TEST_F(ApplicationTest, StreamingAssetsAreCopiedFromTheSource) {
    fs::create_directories(root / "src" / "android");
    std::ofstream(root / "src" / "android" / "orvantoexample") << "package bytes";
    DeviceProfile p = Profile(RuntimePlatform::Android);
    // Device and source are siblings under root, so the copy does not land inside the tree it
    // reads from.
    p.DeviceRoot = (root / "device").string();
    p.StreamingAssetsSource = (root / "src").string();
    Application::Configure(p);
    std::ifstream in(Path::Combine(Application::StreamingAssetsFolder(), "android/orvantoexample"));
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "package bytes");
}

TEST_F(ApplicationTest, IdentityLanguageVersionAndScreenComeFromTheProfile) {
    DeviceProfile p = Profile(RuntimePlatform::IPhonePlayer);
    p.Language = SystemLanguage::Czech;
    p.Version = "2.3.1";
    p.ScreenWidth = 1170;
    p.ScreenHeight = 2532;
    Application::Configure(p);
    EXPECT_EQ(Application::GetSystemLanguage(), SystemLanguage::Czech);
    EXPECT_EQ(Application::Version(), "2.3.1");
    EXPECT_EQ(Application::PackageName(), "com.orvanto.viewer");
    EXPECT_EQ(Screen::Width(), 1170);
    EXPECT_EQ(Screen::Height(), 2532);

    p.Version.clear();
    Application::Configure(p);
    EXPECT_FALSE(Application::Version().empty()); // the program's own version
}

TEST_F(ApplicationTest, PlatformAndLanguageNamesParse) {
    EXPECT_EQ(ParseRuntimePlatform("android"), RuntimePlatform::Android);
    EXPECT_EQ(ParseRuntimePlatform("iOS"), RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(ParseRuntimePlatform("editor"), RuntimePlatform::WindowsEditor);
    EXPECT_EQ(ParseRuntimePlatform("windows"), RuntimePlatform::WindowsPlayer);
    // An unknown name gives nullopt, not a default platform.
    EXPECT_EQ(ParseRuntimePlatform("symbian"), std::nullopt);
    EXPECT_EQ(ParseSystemLanguage("czech"), SystemLanguage::Czech);
    EXPECT_EQ(ParseSystemLanguage("Slovak"), SystemLanguage::Slovak);
    EXPECT_EQ(ParseSystemLanguage("klingon"), std::nullopt);
}

TEST_F(ApplicationTest, QuitAndOpenUrlAreRecordedInTheJournal) {
    DeviceProfile p = Profile(RuntimePlatform::IPhonePlayer);
    // Listed in lower case while the URL below says "OrvantoMain", so the match must ignore case.
    p.FailingUrlSchemes = {"orvantomain"};
    Application::Configure(p);
    EXPECT_FALSE(Application::IsQuitRequested());

    Application::OpenURL("market://details?id=com.orvanto.main");
    // A failed opening is journalled as well as thrown, which the line list below relies on.
    EXPECT_THROW(Application::OpenURL("OrvantoMain:?path=/x"), std::runtime_error);
    EXPECT_THROW(Application::OpenURL(""), std::runtime_error);
    Application::Quit();

    EXPECT_TRUE(Application::IsQuitRequested());
    EXPECT_EQ(DeviceJournal::Instance().Lines(),
              (std::vector<std::string>{"URL opened: market://details?id=com.orvanto.main",
                                        "URL could not be opened: OrvantoMain:?path=/x", "URL could not be opened: (empty)",
                                        "quit requested"}));
    // Of the three attempts only the one that opened is filed under "OpenURL".
    EXPECT_EQ(DeviceJournal::Instance().Details("OpenURL"), (std::vector<std::string>{"market://details?id=com.orvanto.main"}));

    Application::Configure(p); // a new run starts without the quit request
    EXPECT_FALSE(Application::IsQuitRequested());
}

TEST_F(ApplicationTest, ScreenKeepsAtLeastOnePixel) {
    // Zero and negative sizes are both raised to 1.
    Screen::SetResolution(0, -5);
    EXPECT_EQ(Screen::Width(), 1);
    EXPECT_EQ(Screen::Height(), 1);
    Screen::SetSleepTimeout(Screen::k_NeverSleep);
    EXPECT_EQ(Screen::SleepTimeout(), Screen::k_NeverSleep);
    Screen::Reset();
    EXPECT_EQ(Screen::SleepTimeout(), Screen::k_SystemSetting);
}

TEST_F(ApplicationTest, PackagedTextResourcesByPathWithoutExtension) {
    fs::create_directories(root / "res" / "Languages");
    std::ofstream(root / "res" / "Languages" / "languages_ovtar_v1.csv") << "KEY;English;Czech\nHELLO;Hello;Ahoj\n";
    std::ofstream(root / "outside.txt") << "outside";
    Resources::SetRootFolder((root / "res").string());

    EXPECT_EQ(Resources::LoadText("Languages/languages_ovtar_v1"), "KEY;English;Czech\nHELLO;Hello;Ahoj\n");
    EXPECT_EQ(Resources::LoadText("Languages/missing"), std::nullopt);
    // The file name exists under "Languages", so this shows that the folder part counts too.
    EXPECT_EQ(Resources::LoadText("Missing/languages_ovtar_v1"), std::nullopt);
    EXPECT_EQ(Resources::LoadText(""), std::nullopt);
    // Paths cannot leave the resource folder.
    ASSERT_TRUE(fs::exists(root / "outside.txt"));
    // The extension is left off as in a valid lookup, so a miss comes from the folder limit and
    // not from the name.
    EXPECT_EQ(Resources::LoadText("../outside"), std::nullopt);
    // Joining an absolute path with std::filesystem discards the left side, so this form needs its
    // own check besides "..".
    EXPECT_EQ(Resources::LoadText((root / "outside").string()), std::nullopt);
}
