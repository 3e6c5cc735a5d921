#include "storage/file_handler.h"

#include "platform/async/run_until_complete.h"
#include "platform/log/log.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "tests/storage/record_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Orvanto::XR;
using Platform::RunUntilComplete;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class FileHandlerTest : public ::testing::Test {
protected:
    RecordTest::ScratchFolder m_Folder;
    Platform::ScopedLogCapture m_Log;
    DateTimeOffset m_Time{Platform::WallClock::TicksFromUtc(2024, 6, 3, 8, 0), 120};
};

TEST_F(FileHandlerTest, LoadWithoutFileYieldsNothingBeforeTheCallReturns) {
    auto path = m_Folder.File("meeting.info");
    auto task = FileHandler::LoadFileAsync(path);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), nullptr);
    EXPECT_THAT(m_Log.Lines(),
                ElementsAre("I: Loading file (" + path + ")", "E: <color=red>File not found</color> (" + path + ")"));
}

TEST_F(FileHandlerTest, DeleteWithoutFileSucceedsWithAnInfoMessage) {
    auto path = m_Folder.File("save.dat");
    auto task = FileHandler::DeleteFileAsync(path);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_FALSE(task.IsFaulted());
    EXPECT_THAT(m_Log.Lines(),
                ElementsAre("I: Deleting file (" + path + ")", "I: <color=red>File not found</color> (" + path + ")"));
}

TEST_F(FileHandlerTest, SaveLoadDeleteRunOnWorkersAndLogInOrder) {
    auto path = m_Folder.File("meeting.info");
    MeetingInfo record(m_Time, m_Time);
    auto save = FileHandler::SaveFileAsync(path, record);
    EXPECT_FALSE(save.IsCompleted()); // the write is a worker step
    EXPECT_TRUE(RunUntilComplete(save));
    EXPECT_EQ(RecordTest::ReadFile(path), Nrbf::Write(record.ToNrbf()));

    auto load = FileHandler::LoadFileAsync(path);
    EXPECT_FALSE(load.IsCompleted());
    auto loaded = RunUntilComplete(load);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(MeetingInfo::FromNrbf(*loaded), record);

    RunUntilComplete(FileHandler::DeleteFileAsync(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_THAT(m_Log.Lines(), ElementsAre("I: Saving file (" + path + ")", "I: File saved (" + path + ")",
                                           "I: Loading file (" + path + ")", "I: File loaded (" + path + ")",
                                           "I: Deleting file (" + path + ")", "I: File deleted (" + path + ")"));
}

TEST_F(FileHandlerTest, ShorterSaveKeepsTheOldTailAndLoadsAsTheNewRecord) {
    auto path = m_Folder.File("meeting.info");
    MeetingInfo longer(m_Time, m_Time);
    longer.LocationInfo = LocationInfoHelper(1, 2, 3, 4);
    auto oldBytes = Nrbf::Write(longer.ToNrbf());
    RecordTest::WriteFile(path, oldBytes);

    MeetingInfo shorter(m_Time, m_Time);
    auto newBytes = Nrbf::Write(shorter.ToNrbf());
    ASSERT_LT(newBytes.size(), oldBytes.size());
    EXPECT_TRUE(RunUntilComplete(FileHandler::SaveFileAsync(path, shorter)));

    auto expected = newBytes;
    expected.insert(expected.end(), oldBytes.begin() + static_cast<long>(newBytes.size()), oldBytes.end());
    EXPECT_EQ(RecordTest::ReadFile(path), expected);
    EXPECT_EQ(MeetingInfo::FromNrbf(*RunUntilComplete(FileHandler::LoadFileAsync(path))), shorter);
}

TEST_F(FileHandlerTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    auto path = m_Folder.File("meeting.info");
    RecordTest::WriteFile(path, RecordTest::ByteVector(10, 0xAA));
    ::chmod(path.c_str(), 0600);
    struct stat before {};
    ::stat(path.c_str(), &before);

    EXPECT_TRUE(RunUntilComplete(FileHandler::SaveFileAsync(path, MeetingInfo(m_Time, m_Time))));
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino) << "written in place instead of renamed over";
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, ElementsAre("meeting.info"));
}

TEST_F(FileHandlerTest, SaveIntoMissingFolderFailsWithoutTheCompletionMessage) {
    auto path = m_Folder.File("no-such-folder/meeting.info");
    auto save = FileHandler::SaveFileAsync(path, MeetingInfo(m_Time, m_Time));
    try {
        RunUntilComplete(save);
        FAIL() << "the save succeeded";
    } catch (const std::system_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("no-such-folder/meeting.info"));
        EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
    }
    EXPECT_THAT(m_Log.Lines(), ElementsAre("I: Saving file (" + path + ")"));
}

TEST_F(FileHandlerTest, LoadOfBadBytesFailsWithTheOffsetAndKeepsTheFile) {
    struct Case {
        const char* name;
        RecordTest::ByteVector bytes;
        const char* error;
    };
    const Case cases[] = {
        {"empty file", {}, "at byte 0: the stream is empty"},
        {"text file", {'h', 'e', 'l', 'l', 'o'}, "at byte 0: not a record stream"},
        {"stream cut short", RecordTest::HeaderAndLibrary().v, "at byte 93: the stream ends inside a record type"},
        // The main app's serializer refuses these while reading; so does the load.
        {"end date with an offset beyond 14 hours",
         RecordTest::MeetingFile(638530000000000000, 120, 638530000000000000, 900, std::nullopt), "beyond 14 hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        auto path = m_Folder.File("bad.dat");
        RecordTest::WriteFile(path, c.bytes);
        try {
            RunUntilComplete(FileHandler::LoadFileAsync(path));
            ADD_FAILURE() << "the load succeeded";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.error));
        }
        EXPECT_THAT(m_Log.Lines(), ElementsAre("I: Loading file (" + path + ")")); // never "File loaded ("
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST_F(FileHandlerTest, OperationsOnOnePathRunInCallOrderWithoutOverlap) {
    auto path = m_Folder.File("meeting.info");
    MeetingInfo first(m_Time, m_Time);
    MeetingInfo second(m_Time, DateTimeOffset{m_Time.UtcTicks + 1, 120});
    auto save1 = FileHandler::SaveFileAsync(path, first);
    auto load1 = FileHandler::LoadFileAsync(path); // must see the first save
    auto save2 = FileHandler::SaveFileAsync(path, second);
    auto del = FileHandler::DeleteFileAsync(path);
    auto load2 = FileHandler::LoadFileAsync(path);                   // after the delete: nothing
    auto other = FileHandler::LoadFileAsync(m_Folder.File("other")); // another path is not held up
    EXPECT_TRUE(other.IsCompleted());

    auto loaded = RunUntilComplete(load1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(MeetingInfo::FromNrbf(*loaded), first);
    EXPECT_EQ(RunUntilComplete(load2), nullptr);
    EXPECT_TRUE(save1.IsCompleted() && save2.IsCompleted() && del.IsCompleted());

    std::vector<std::string> lines;
    for (const auto& line : m_Log.Lines())
        if (line.find("other") == std::string::npos) lines.push_back(line);
    EXPECT_THAT(lines,
                ElementsAre("I: Saving file (" + path + ")", "I: Loading file (" + path + ")", "I: Saving file (" + path + ")",
                            "I: Deleting file (" + path + ")", "I: Loading file (" + path + ")", "I: File saved (" + path + ")",
                            "I: File loaded (" + path + ")", "I: File saved (" + path + ")", "I: File deleted (" + path + ")",
                            "E: <color=red>File not found</color> (" + path + ")"));
}

TEST(FileHandlerBytesTest, BytesAfterSaveKeepOnlyTheOldBytesBeyondTheNewStream) {
    using V = RecordTest::ByteVector;
    EXPECT_EQ(FileHandler::BytesAfterSave({1, 2}, {9, 9, 9, 7}), (V{1, 2, 9, 7}));
    EXPECT_EQ(FileHandler::BytesAfterSave({1, 2, 3}, {9}), (V{1, 2, 3}));
    EXPECT_EQ(FileHandler::BytesAfterSave({1, 2}, {}), (V{1, 2}));
}

} // namespace
