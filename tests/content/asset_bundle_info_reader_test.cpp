/*
 * Checks the info file as a one-time handover: WriteInfoFile stores a record, and LoadInfoFile
 * returns it and deletes the file. A missing file gives an empty result, while content that cannot
 * be turned into the right record throws and leaves the file where it is. Most tests compare the
 * captured log line by line, so the order of reading, deleting and reporting is fixed too. The
 * files lie in a scratch folder that each test gets anew.
 */
#include "content/asset_bundle_info_reader.h"

#include "platform/async/run_until_complete.h"
#include "platform/log/log.h"
#include "storage/file_handler.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "tests/storage/record_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Orvanto::AR::AssetBundleInfoReader;
using Orvanto::XR::AssetBundleInfo;
using Platform::RunUntilComplete;
using ::testing::ElementsAre;

namespace {

// The paths are initialised from m_Folder, so it has to stay the first member.
class AssetBundleInfoReaderTest : public ::testing::Test {
protected:
    RecordTest::ScratchFolder m_Folder;
    std::string m_Dir = m_Folder.Path().string();
    std::string m_File = m_Folder.File("save.dat");
    Platform::ScopedLogCapture m_Log;
};

TEST_F(AssetBundleInfoReaderTest, NoInfoFileYieldsNothingWithSixMessagesBeforeTheCallReturns) {
    // Nothing is pumped before the checks, so the result must be ready when the call returns. The
    // delete is attempted even though the load found nothing. That is why "File not found" appears
    // twice, first as an error and then as plain information.
    auto task = AssetBundleInfoReader::LoadInfoFile(m_Dir, "save.dat");
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_FALSE(task.Result().has_value());
    const auto& d = m_File;
    EXPECT_THAT(m_Log.Lines(),
                ElementsAre("I: Trying to read info file " + d, "I: Loading file (" + d + ")",
                            "E: <color=red>File not found</color> (" + d + ")", "I: Deleting file (" + d + ")",
                            "I: <color=red>File not found</color> (" + d + ")", "I: <color=red>Info file not found!</color>"));
}

TEST_F(AssetBundleInfoReaderTest, WrittenInfoFileIsReadOnceAndDeleted) {
    AssetBundleInfo info("/d/abc", "abc", 2);
    // The folder is given with a trailing slash here and without one in the load below; both must
    // lead to the same file.
    RunUntilComplete(AssetBundleInfoReader::WriteInfoFile(info, m_Dir + "/", "save.dat"));
    // The file holds exactly the serialized record, with nothing before or after it.
    EXPECT_EQ(RecordTest::ReadFile(m_File), Nrbf::Write(info.ToNrbf()));
    EXPECT_THAT(m_Log.Lines(), ElementsAre("I: Trying to save info file into " + m_File, "I: Saving file (" + m_File + ")",
                                           "I: File saved (" + m_File + ")", "I: Info file saved"));
    m_Log.Clear();

    auto loaded = RunUntilComplete(AssetBundleInfoReader::LoadInfoFile(m_Dir, "save.dat"));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, info);
    EXPECT_FALSE(std::filesystem::exists(m_File));
    const auto& d = m_File;
    EXPECT_THAT(m_Log.Lines(), ElementsAre("I: Trying to read info file " + d, "I: Loading file (" + d + ")",
                                           "I: File loaded (" + d + ")", "I: Deleting file (" + d + ")",
                                           "I: File deleted (" + d + ")", "I: Loaded asset bundle name: abc, path: /d/abc"));

    // The first load deleted the file, so a second one finds no info and is done at once.
    auto again = AssetBundleInfoReader::LoadInfoFile(m_Dir, "save.dat");
    ASSERT_TRUE(again.IsCompleted());
    EXPECT_FALSE(again.Result().has_value());
}

// A null string survives the round trip as null and does not turn into an empty one; only the log
// shows it as empty text.
TEST_F(AssetBundleInfoReaderTest, AbsentStringsLogAsEmptyText) {
    RunUntilComplete(AssetBundleInfoReader::WriteInfoFile(AssetBundleInfo(nullptr, nullptr, 0), m_Dir, "save.dat"));
    auto loaded = RunUntilComplete(AssetBundleInfoReader::LoadInfoFile(m_Dir, "save.dat"));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->AssetBundleName.IsNull());
    EXPECT_EQ(m_Log.Lines().back(), "I: Loaded asset bundle name: , path: ");
}

// The stream is well formed but holds a record of another class, so the failure comes after "File
// loaded" and before the delete. The second attempt must meet the same bytes and fail in the same
// way.
TEST_F(AssetBundleInfoReaderTest, MeetingRecordInTheInfoFileFailsAndStays) {
    Orvanto::XR::DateTimeOffset now{Platform::WallClock::TicksFromUtc(2024, 1, 1), 0};
    auto bytes = Nrbf::Write(Orvanto::XR::MeetingInfo(now, now).ToNrbf());
    RecordTest::WriteFile(m_File, bytes);
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_Log.Clear();
        EXPECT_THROW(RunUntilComplete(AssetBundleInfoReader::LoadInfoFile(m_Dir, "save.dat")), Orvanto::XR::RecordError);
        EXPECT_THAT(m_Log.Lines(), ElementsAre("I: Trying to read info file " + m_File, "I: Loading file (" + m_File + ")",
                                               "I: File loaded (" + m_File + ")"));
        EXPECT_EQ(RecordTest::ReadFile(m_File), bytes);
    }
}

// Writing over a longer file does not shorten it. The path shrinks from 28 to 6 characters and the
// name from 7 to 3, so 26 bytes of the old content remain behind the new record. The reader has to
// stop at the end of the record and ignore them.
TEST_F(AssetBundleInfoReaderTest, ShorterOverwriteOfALongerInfoFileLoadsAsTheNewRecord) {
    RunUntilComplete(
        AssetBundleInfoReader::WriteInfoFile(AssetBundleInfo("/a/very/long/path/to/package", "package", 9), m_Dir, "save.dat"));
    auto longSize = RecordTest::ReadFile(m_File).size();
    RunUntilComplete(AssetBundleInfoReader::WriteInfoFile(AssetBundleInfo("/d/abc", "abc", 2), m_Dir, "save.dat"));
    EXPECT_EQ(RecordTest::ReadFile(m_File).size(), longSize);
    auto loaded = RunUntilComplete(AssetBundleInfoReader::LoadInfoFile(m_Dir, "save.dat"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, AssetBundleInfo("/d/abc", "abc", 2));
}

// Two bytes are not a readable stream, which gives FormatError, unlike the RecordError for a
// readable record of the wrong class. In both cases the file stays.
TEST_F(AssetBundleInfoReaderTest, InvalidStreamFailsAndIsNotDeleted) {
    RecordTest::WriteFile(m_File, {0x00, 0x01});
    EXPECT_THROW(RunUntilComplete(AssetBundleInfoReader::LoadInfoFile(m_Dir, "save.dat")), Nrbf::FormatError);
    EXPECT_TRUE(std::filesystem::exists(m_File));
}

// The heading is one message with its own line break, and the file follows as a second one; "sub"
// is left out. A folder that does not exist throws std::system_error instead of giving an empty
// list.
TEST_F(AssetBundleInfoReaderTest, FolderListingNamesEachFileButNoSubFolder) {
    RecordTest::WriteFile(m_Folder.File("a.bundle"), {1});
    std::filesystem::create_directory(m_Folder.Path() / "sub");
    AssetBundleInfoReader::ShowExternFolderContent(m_Dir);
    EXPECT_THAT(m_Log.Lines(), ElementsAre("I: Folder " + m_Dir + " contains: \n", "I: " + m_Folder.File("a.bundle") + ", "));
    EXPECT_THROW(AssetBundleInfoReader::ShowExternFolderContent(m_Folder.File("missing")), std::system_error);
}

} // namespace
