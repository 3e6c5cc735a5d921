/*
 * Runs a BaseAssetBundleImporter against real package files in a temporary folder and checks what
 * comes back, what is thrown and what is logged. Each returned task is driven to its end by
 * RunUntilComplete, so the assertions after it see the finished result. Two kinds of failure are
 * kept apart: a file that cannot be read ends in an exception with no importer message in the log,
 * while a readable file that is no package ends in null with one error line. The fixture's log
 * capture is shared by all steps of a test, so tests that check several imports in turn clear it
 * between them.
 */
#include "content/base_asset_bundle_importer.h"

#include "content_test_support.h"
#include "platform/app/application.h"
#include "platform/async/run_until_complete.h"
#include "platform/log/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ImporterTest : public ::testing::Test {
protected:
    // The platform set by UsePlatform is held by Application, not by the fixture, so it has to be
    // reset or it would carry over into the next test.
    void TearDown() override { Platform::Application::Reset(); }
    void UsePlatform(Platform::RuntimePlatform platform) {
        Platform::DeviceProfile profile;
        profile.Platform = platform;
        profile.DeviceRoot = m_Folder.File("device");
        Platform::Application::Configure(profile);
    }

    // Declared first, so capture starts before the folder and the importer exist and ends after
    // both are gone.
    Platform::ScopedLogCapture m_Log;
    ContentTest::TempFolder m_Folder;
    BaseAssetBundleImporter m_Importer;
};

TEST_F(ImporterTest, AnAbsolutePathBecomesAFileUrlWithThreeSlashes) {
    EXPECT_EQ(BaseAssetBundleImporter::ToFileUrl("/data/p/pkg"), "file:///data/p/pkg");
    // The same form reaches real files through the request service.
    const std::string path = ContentTest::WritePackage(m_Folder, "pkg");
    auto bundle = Platform::RunUntilComplete(m_Importer.ImportAssetBundleOnlyAsync(path, "presentation"));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->Name(), "testpackage");
    EXPECT_TRUE(m_Log.Lines().empty());
}

TEST_F(ImporterTest, AwkwardFileNamesReachTheirFile) {
    struct Case {
        const char* name;
        std::string file;
        const char* url; // the escaped file name in the URL, empty to skip the check
    };
    // Left unescaped, '#' would start a URL fragment, '?' a query, and "%41" would decode to 'A',
    // so the percent sign itself becomes "%25". The expected escapes use lower-case hex digits and
    // are compared exactly. The non-ASCII name is split into two literals because a hex escape
    // takes in every hex digit after it, and the 'd' of "dka" is one. The long name has 244
    // characters.
    const Case cases[] = {
        {"space", "Offer 2024.glb", "Offer%202024.glb"},
        {"hash", "Offer#2.glb", "Offer%232.glb"},
        {"question mark", "Offer?.glb", "Offer%3f.glb"},
        {"percent and two hex digits", "Offer%41.glb", "Offer%2541.glb"},
        {"non-ASCII",
         "Nab\xc3\xad"
         "dka \xc5\xbelut\xc3\xa1.glb",
         "Nab%c3%addka%20%c5%belut%c3%a1.glb"},
        {"very long", std::string(240, 'n') + ".glb", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        const std::string path = ContentTest::WritePackage(m_Folder, c.file);
        if (*c.url) {
            // Only the end is compared because the temporary folder differs between runs; the
            // added slash makes the whole file name count.
            EXPECT_THAT(BaseAssetBundleImporter::ToFileUrl(path), ::testing::EndsWith(std::string("/") + c.url));
        }
        auto bundle = Platform::RunUntilComplete(m_Importer.ImportAssetBundleOnlyAsync(path, "presentation"));
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->Name(), "testpackage");
        EXPECT_TRUE(m_Log.Lines().empty());
    }
    // A name that differs from a real file only by the escape reaches nothing.
    ContentTest::WritePackage(m_Folder, "OfferA.glb");
    EXPECT_THROW(Platform::RunUntilComplete(m_Importer.ImportAssetBundleOnlyAsync(m_Folder.File("Offer%42.glb"), "")),
                 std::exception);
}

TEST_F(ImporterTest, ImportOnlyIgnoresTheNameAndImportGivesTheNamedTemplate) {
    const std::string path = ContentTest::WritePackage(m_Folder, "pkg");
    auto bundle = Platform::RunUntilComplete(m_Importer.ImportAssetBundleOnlyAsync(path, "no such asset"));
    ASSERT_NE(bundle, nullptr);
    // The unknown name passed above had no effect: the bundle is complete and lists the one asset
    // that the default description defines.
    EXPECT_THAT(bundle->AssetNames(), ElementsAre("presentation"));

    auto presentation = Platform::RunUntilComplete(m_Importer.ImportAssetBundleAsync(path, "presentation"));
    ASSERT_NE(presentation, nullptr);
    EXPECT_EQ(presentation->Root.Name, "presentation");
    EXPECT_EQ(presentation->Root.Children.size(), 1u);
    // Here the name is looked up, and a package without it gives null, the same result as a
    // corrupt package but without the error line.
    auto missing = Platform::RunUntilComplete(m_Importer.ImportAssetBundleAsync(path, "other"));
    EXPECT_EQ(missing, nullptr);
    EXPECT_TRUE(m_Log.Lines().empty()) << "an absent asset is not reported here";
}

TEST_F(ImporterTest, AMissingFileFailsWithTheRequestsErrorAndLogsNothing) {
    const std::string path = m_Folder.File("absent.glb");
    // Both tasks are created outside the try block, so the failure has to arrive when the task is
    // run; an exception from the call itself would fail the test.
    auto only = m_Importer.ImportAssetBundleOnlyAsync(path, "presentation");
    auto full = m_Importer.ImportAssetBundleAsync(path, "presentation");
    try {
        Platform::RunUntilComplete(only);
        FAIL() << "the import should fail";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("absent.glb"));
    }
    EXPECT_THROW(Platform::RunUntilComplete(full), std::exception);
    EXPECT_FALSE(m_Log.Contains("Failed to load AssetBundle!"));
}

TEST_F(ImporterTest, BytesThatAreNotAPackageYieldNothingWithOneError) {
    const std::string path = m_Folder.File("corrupt.glb");
    // Starts with the glTF magic but ends after ten bytes, short of the 12-byte header of a binary
    // glTF file, so reading succeeds and only the loading can fail.
    ContentTest::WriteBytes(path, {'g', 'l', 'T', 'F', 2, 0, 0, 0, 9, 9});
    EXPECT_EQ(Platform::RunUntilComplete(m_Importer.ImportAssetBundleOnlyAsync(path, "presentation")), nullptr);
    EXPECT_THAT(m_Log.Lines(), ElementsAre("E: Failed to load AssetBundle!"));
    // Without this the second check would see two error lines and could not tell which import
    // wrote them.
    m_Log.Clear();
    EXPECT_EQ(Platform::RunUntilComplete(m_Importer.ImportAssetBundleAsync(path, "presentation")), nullptr);
    EXPECT_THAT(m_Log.Lines(), ElementsAre("E: Failed to load AssetBundle!"));
}

// Android keeps what was loaded from the package; iOS (and the rest) unloads it with the package.
TEST_F(ImporterTest, UnloadKeepsLoadedObjectsOnAndroidOnlyAndCompletesAfterTheWorker) {
    struct Row {
        Platform::RuntimePlatform Platform;
        bool MeshesKept;
    };
    for (const Row& row : {Row{Platform::RuntimePlatform::Android, true}, Row{Platform::RuntimePlatform::IPhonePlayer, false}}) {
        SCOPED_TRACE(std::string(Platform::ToString(row.Platform)));
        UsePlatform(row.Platform);
        const std::string path = ContentTest::WritePackage(m_Folder, "pkg");
        auto bundle = Platform::RunUntilComplete(m_Importer.ImportAssetBundleOnlyAsync(path, ""));
        ASSERT_NE(bundle, nullptr);
        // Held across the unload so that its meshes can be inspected once the bundle is gone.
        auto presentation = bundle->LoadAsset("presentation");
        ASSERT_NE(presentation, nullptr);
        auto unload = m_Importer.UnloadAssetBundle(bundle);
        EXPECT_FALSE(unload.IsCompleted()) << "the unload runs on a worker";
        Platform::RunUntilComplete(unload);
        EXPECT_FALSE(bundle->IsLoaded());
        // The presentation object outlives the bundle in both rows; what differs is its mesh list,
        // filled on Android and empty on iOS.
        EXPECT_EQ(!presentation->Assets->Meshes.empty(), row.MeshesKept);
    }
}

// The one loading step is virtual: both imports go through a derived importer's version.
TEST_F(ImporterTest, ImportsUseTheDerivedLoadingStep) {
    // Always yields null, so both imports must also cope with a null bundle. "x" names no package,
    // so a null result without an exception shows that the file was not read.
    struct Counting : BaseAssetBundleImporter {
        int Loads = 0;
        Platform::Task<std::shared_ptr<Platform::AssetBundle>> LoadAssetBundleAsync(std::string) override {
            ++Loads;
            co_return nullptr;
        }
    } importer;
    EXPECT_EQ(Platform::RunUntilComplete(importer.ImportAssetBundleOnlyAsync("x", "y")), nullptr);
    EXPECT_EQ(Platform::RunUntilComplete(importer.ImportAssetBundleAsync("x", "y")), nullptr);
    EXPECT_EQ(importer.Loads, 2);
}

} // namespace
