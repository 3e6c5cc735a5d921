// The example installer on real files: the platform folder, the plain-path and URL routes (a
// loopback HTTP server and Android's "file://" folder), the save folder made, the installed copy
// replaced byte for byte, and a failed read or request that keeps the old copy.
#include "content/local_asset_bundles_handler.h"

#include "local_http_server.h"
#include "platform/app/application.h"
#include "platform/async/run_until_complete.h"
#include "platform/log/log.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Orvanto::AR::LocalAssetBundlesHandler;
using Platform::RuntimePlatform;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so comparing with non-empty content also proves that the file exists.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The application profile is shared static state: a test calls Configure before it uses any path,
// and TearDown resets the profile so that nothing carries over to the next test.
class InstallerTest : public ::testing::Test {
protected:
    // Every platform folder holds its own bytes, so the copy shows which one was read.
    void Configure(RuntimePlatform platform, const std::string& url = {}, const std::string& root = "device") {
        for (const char* folder : {"android", "ios", "windows"}) {
            fs::create_directories(m_Folder.Path() / "packaged" / folder);
            // Each call writes all three packages anew, so a test that changes or removes one has
            // to do so after its last Configure.
            m_Folder.Write(std::string("packaged/") + folder + "/orvantoexample", std::string("package for ") + folder);
        }
        Platform::DeviceProfile profile;
        profile.Platform = platform;
        profile.DeviceRoot = m_Folder.File(root);
        profile.StreamingAssetsSource = m_Folder.File("packaged");
        // Empty leaves the streaming path to the platform; a given URL becomes the streaming path
        // itself, while the source folder stays the same.
        profile.StreamingAssetsUrl = url;
        Platform::Application::Configure(profile);
        // Lines logged up to here are dropped, so a test sees only what comes after its set-up.
        m_Log.Clear();
    }
    void TearDown() override { Platform::Application::Reset(); }

    std::string SaveFolder() const { return Platform::Application::PersistentDataPath() + "/AssetBundles"; }
    fs::path Installed() const { return fs::path(SaveFolder()) / "orvantoexample"; }
    void Install() {
        Platform::RunUntilComplete(LocalAssetBundlesHandler::ReadFromStreamingAssetsAndSave(SaveFolder(), "orvantoexample"));
    }
    // Writes into the folder of the platform configured at that moment. The temporary stream
    // closes at the end of the statement, so the bytes are in the file before the next Install
    // reads it.
    void Package(const std::string& bytes) {
        std::ofstream(fs::path(Platform::Application::StreamingAssetsFolder()) / PlatformFolder() / "orvantoexample",
                      std::ios::binary | std::ios::trunc)
            << bytes;
    }
    // Everything but Android and iOS shares the "windows" folder, RuntimePlatform::Other included.
    static const char* PlatformFolder() {
        switch (Platform::Application::GetPlatform()) {
        case RuntimePlatform::Android: return "android";
        case RuntimePlatform::IPhonePlayer: return "ios";
        default: return "windows";
        }
    }

    TestSupport::TempFolder m_Folder;
    Platform::ScopedLogCapture m_Log;
};

TEST_F(InstallerTest, EachPlatformCopiesItsOwnFolderAndMakesTheSaveFolderOnce) {
    for (auto [platform, folder] : std::vector<std::pair<RuntimePlatform, std::string>>{
             {RuntimePlatform::Android, "android"}, // "file://" URL: through the request service
             {RuntimePlatform::IPhonePlayer, "ios"},
             {RuntimePlatform::WindowsEditor, "windows"},
             {RuntimePlatform::WindowsPlayer, "windows"},
             {RuntimePlatform::Other, "windows"}}) {
        SCOPED_TRACE(folder);
        Configure(platform);
        Install();
        EXPECT_EQ(Read(Installed()), "package for " + folder);
        // A single line shows both that the folder was made once and that no read failed.
        EXPECT_THAT(m_Log.Lines(), ElementsAre("I: Creating local directory for save local streaming assets"));
        Platform::Application::Reset();
        // Without this the save folder would still stand in the next round, and the line about
        // creating it would not appear.
        fs::remove_all(m_Folder.Path() / "device");
    }
}

TEST_F(InstallerTest, TheOldCopyIsReplacedByteForByteEvenWhenItWasLonger) {
    Configure(RuntimePlatform::WindowsEditor);
    fs::create_directories(SaveFolder());
    // The old copy is longer on purpose: written over without truncation, the 12 new bytes would
    // be followed by 9988 old ones.
    std::ofstream(Installed(), std::ios::binary) << std::string(10000, 'x');
    // The explicit length keeps the zero byte inside: 3 + 1 + 7 + 1 = 12. Without it the string
    // would end after "new".
    const std::string bytes("new\0package\xff", 12);
    Package(bytes);
    Install();
    EXPECT_EQ(Read(Installed()), bytes);
    // The save folder was there already, so only the deletion of the old copy is logged.
    EXPECT_THAT(m_Log.Lines(), ElementsAre("I: File deleted: " + Installed().string()));
    // Nothing else is left in the folder (no temporary copies).
    EXPECT_EQ(std::distance(fs::directory_iterator(SaveFolder()), fs::directory_iterator()), 1);
}

TEST_F(InstallerTest, AMissingPackagedFileKeepsTheInstalledCopyAndLogsTheReadFailure) {
    Configure(RuntimePlatform::WindowsEditor);
    fs::create_directories(SaveFolder());
    std::ofstream(Installed(), std::ios::binary) << "old copy";
    fs::remove(fs::path(Platform::Application::StreamingAssetsFolder()) / "windows/orvantoexample");
    // A failed read is logged and the task ends normally; the old copy must not be deleted before
    // the new bytes are at hand.
    EXPECT_NO_THROW(Install());
    EXPECT_EQ(Read(Installed()), "old copy");
    ASSERT_EQ(m_Log.Lines().size(), 1u) << "only the read failure";
    EXPECT_THAT(m_Log.Lines()[0], HasSubstr("E: cannot open"));
    EXPECT_THAT(m_Log.Lines()[0], HasSubstr("windows/orvantoexample"));
}

TEST_F(InstallerTest, AFolderWhereThePackageShouldBeIsAFailedReadThatKeepsTheInstalledCopy) {
    for (auto [platform, route] : std::vector<std::pair<RuntimePlatform, std::string>>{
             {RuntimePlatform::Android, "file:// request"}, {RuntimePlatform::WindowsEditor, "plain path"}}) {
        SCOPED_TRACE(route);
        Configure(platform);
        // Making the folder beforehand keeps the line about creating it out of the log, so the
        // failure is the one line left.
        fs::create_directories(SaveFolder());
        std::ofstream(Installed(), std::ios::binary) << "old copy";
        const fs::path packaged = fs::path(Platform::Application::StreamingAssetsFolder()) / PlatformFolder() / "orvantoexample";
        fs::remove(packaged);
        // The name now exists but as a directory, so a check for mere existence would pass and the
        // failure has to come from the read.
        fs::create_directory(packaged);
        Install();
        EXPECT_EQ(Read(Installed()), "old copy");
        ASSERT_EQ(m_Log.Lines().size(), 1u) << "only the read failure";
        // The request layer and the file layer each name the folder in their own words.
        EXPECT_THAT(m_Log.Lines()[0], ::testing::AnyOf(HasSubstr("not a regular file"), HasSubstr("Is a directory")));
        Platform::Application::Reset();
        fs::remove_all(m_Folder.Path() / "device");
    }
}

// The packaged folder is a "file://" URL on Android: a root whose name holds escapes reaches
// itself, not the folder the escapes would decode to.
TEST_F(InstallerTest, ADeviceRootWithPercentEscapesIsReachedAsItself) {
    Configure(RuntimePlatform::Android, {}, "dev%41 %2Fice");
    // Each "%" turns into "%25" and the space into "%20". Decoding once gives back "dev%41
    // %2Fice"; without the escaping, "%41" would become "A" and "%2F" a slash, which leads to
    // another folder.
    EXPECT_THAT(Platform::Application::StreamingAssetsPath(), HasSubstr("/dev%2541%20%252Fice/"));
    Install();
    EXPECT_EQ(Read(Installed()), "package for android");
    EXPECT_THAT(m_Log.Lines(), ElementsAre("I: Creating local directory for save local streaming assets"));
}

TEST_F(InstallerTest, AServedFolderIsFetchedOverHttp) {
    // Configured twice: the server needs the folder before it can start, and its URL is known only
    // once it runs.
    Configure(RuntimePlatform::IPhonePlayer);
    TestSupport::LocalHttpServer server(Platform::Application::StreamingAssetsFolder());
    Configure(RuntimePlatform::IPhonePlayer, server.Url());
    ASSERT_EQ(Platform::Application::StreamingAssetsPath(), server.Url());
    // Comes after the second Configure, which has just written the short default package again.
    Package(std::string(300000, 'p')); // more than one network read
    Install();
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_EQ(Read(Installed()), std::string(300000, 'p'));

    // The server has no such file (404): what it delivered is no package; the copy stays.
    fs::remove(fs::path(Platform::Application::StreamingAssetsFolder()) / "ios/orvantoexample");
    // Removes the lines of the first install, so that the single line counted below belongs to the
    // failed request.
    m_Log.Clear();
    Install();
    EXPECT_EQ(server.Requests(), 2);
    EXPECT_EQ(Read(Installed()), std::string(300000, 'p'));
    ASSERT_EQ(m_Log.Lines().size(), 1u);
    // The message begins with the full URL that was asked for, platform folder and file name
    // included.
    EXPECT_THAT(m_Log.Lines()[0], HasSubstr("E: <color=red>" + server.Url() + "/ios/orvantoexample: "));
}

TEST_F(InstallerTest, ASaveFolderThatCannotBeMadeFailsTheOperation) {
    Configure(RuntimePlatform::WindowsEditor);
    // The parent "a-file" is a regular file, so no directory can be made beneath it.
    const std::string blocked = m_Folder.Write("a-file", "x").string() + "/AssetBundles";
    auto task = LocalAssetBundlesHandler::ReadFromStreamingAssetsAndSave(blocked, "orvantoexample");
    // Unlike a failed read, this error is not just logged: it travels through the task and is
    // thrown to whoever waits for it.
    EXPECT_THROW(Platform::RunUntilComplete(task), std::system_error);
}

} // namespace
