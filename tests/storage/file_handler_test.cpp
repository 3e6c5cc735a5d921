/*
 * Runs file saves, loads and deletes against a scratch folder and checks three things for each:
 * the outcome, the bytes on disk and the exact log lines. Operations are started as tasks and
 * driven with RunUntilComplete, so the tests can also tell what is finished when a call returns
 * from what needs a worker. Byte checks take Nrbf::Write of the record's ToNrbf tree as the
 * reference, and typed loads are held against LoadFileAsync followed by FromNrbf. Because saves,
 * loads and deletes on one path queue in call order, several tests start a batch first and await
 * it afterwards.
 */
#include "storage/file_handler.h"

#include "content/asset_bundle_info.h"
#include "platform/async/run_until_complete.h"
#include "platform/fs/files.h"
#include "platform/log/log.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "tests/storage/record_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <typeinfo>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Orvanto::XR;
using Platform::RunUntilComplete;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// GoogleTest builds a new fixture for each test, so the folder and the captured log start afresh
// and ElementsAre can demand the complete list of lines. A new log message in the handler
// therefore breaks these tests even when the file operations still work.
class FileHandlerTest : public ::testing::Test {
protected:
    RecordTest::ScratchFolder m_Folder;
    Platform::ScopedLogCapture m_Log;
    // The instant is held as UTC ticks and the offset in minutes: 08:00 UTC with 120 is 10:00
    // local time.
    DateTimeOffset m_Time{Platform::WallClock::TicksFromUtc(2024, 6, 3, 8, 0), 120};
};

// A missing file is a normal answer, not a failure: the task holds a null result and does not
// throw. It must be complete without RunUntilComplete, so the existence check cannot move to a
// worker step.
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
    // The file did not exist before, so its content must be exactly the new stream, with no older
    // bytes after it.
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

// A save lays the new stream over the old content and keeps what sticks out beyond it. The load at
// the end shows why this does no harm: reading stops where the new stream ends, so the leftover
// bytes do not reach the record.
TEST_F(FileHandlerTest, ShorterSaveKeepsTheOldTailAndLoadsAsTheNewRecord) {
    auto path = m_Folder.File("meeting.info");
    MeetingInfo longer(m_Time, m_Time);
    longer.LocationInfo = LocationInfoHelper(1, 2, 3, 4);
    auto oldBytes = Nrbf::Write(longer.ToNrbf());
    RecordTest::WriteFile(path, oldBytes);

    MeetingInfo shorter(m_Time, m_Time);
    auto newBytes = Nrbf::Write(shorter.ToNrbf());
    // Without a longer old stream there would be no tail, and the rest of the test would prove
    // nothing.
    ASSERT_LT(newBytes.size(), oldBytes.size());
    EXPECT_TRUE(RunUntilComplete(FileHandler::SaveFileAsync(path, shorter)));

    auto expected = newBytes;
    // Old bytes are taken from index newBytes.size() on, so the total length stays that of the old
    // file.
    expected.insert(expected.end(), oldBytes.begin() + static_cast<long>(newBytes.size()), oldBytes.end());
    EXPECT_EQ(RecordTest::ReadFile(path), expected);
    EXPECT_EQ(MeetingInfo::FromNrbf(*RunUntilComplete(FileHandler::LoadFileAsync(path))), shorter);
}

TEST_F(FileHandlerTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    auto path = m_Folder.File("meeting.info");
    // Ten bytes are fewer than any record stream takes, so no old tail survives, and as they are
    // no valid record the test also shows that a save does not need to parse what it replaces.
    RecordTest::WriteFile(path, RecordTest::ByteVector(10, 0xAA));
    ::chmod(path.c_str(), 0600);
    struct stat before {};
    ::stat(path.c_str(), &before);

    EXPECT_TRUE(RunUntilComplete(FileHandler::SaveFileAsync(path, MeetingInfo(m_Time, m_Time))));
    struct stat after {};
    ::stat(path.c_str(), &after);
    // The old file keeps its inode until the rename, so the replacement has to have another one.
    // Equal numbers would mean the old file was opened and overwritten, which a kill halfway could
    // leave torn.
    EXPECT_NE(before.st_ino, after.st_ino) << "written in place instead of renamed over";
    // The replacement is a new file, so the mode has to be carried over from the old one;
    // otherwise a save could widen access to a file kept at 0600.
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, ElementsAre("meeting.info"));
}

// A record file is a few hundred bytes; one above the cap is neither read nor touched.
TEST_F(FileHandlerTest, ARecordFileAboveItsCapIsRefusedUnreadAndKept) {
    const std::string info = m_Folder.File("save.dat");
    const std::string meeting = m_Folder.File("meeting.info");
    // One size is far above the cap and the other a single byte past it: (1 << 20) + 1 = 1048577
    // against 1048576. Starting from off_t keeps 3 << 30 = 3221225472 from overflowing a 32-bit
    // int.
    for (const auto& [path, size] : {std::pair{info, off_t{3} << 30}, std::pair{meeting, off_t{(1 << 20) + 1}}}) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Extending with ftruncate writes no data, so on a file system with sparse files the 3 GiB
        // take up almost no disk space.
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    // On Linux ru_maxrss is the peak resident size in KiB and does not fall again, so even a
    // buffer freed before the second reading would show. Reading the 3 GiB file whole would go far
    // past the 16 MiB allowed below.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    auto load = FileHandler::LoadInfoFileAsync(info);
    // A save reads the old content too, for the tail it has to keep, so the cap applies to the
    // file being replaced as well as to a file being loaded.
    auto save = FileHandler::SaveFileAsync(meeting, MeetingInfo(m_Time, m_Time));
    try {
        RunUntilComplete(load);
        // ADD_FAILURE lets the test go on, so the save below is still awaited; FAIL would return
        // with that task pending.
        ADD_FAILURE() << "the load succeeded";
    } catch (const Platform::Fs::FileTooLarge& e) {
        EXPECT_EQ(std::string(e.what()), info + ": 3 GiB (3221225472 bytes), more than the 1 MiB a record file may hold");
    }
    try {
        RunUntilComplete(save);
        ADD_FAILURE() << "the save succeeded";
    } catch (const Platform::Fs::FileTooLarge& e) {
        EXPECT_EQ(std::string(e.what()), meeting + ": 1.0 MiB (1048577 bytes), more than the 1 MiB a record file may hold");
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "KiB more at the peak";
    EXPECT_EQ(std::filesystem::file_size(info), std::uintmax_t{3} << 30);
    EXPECT_EQ(std::filesystem::file_size(meeting), std::uintmax_t{(1 << 20) + 1});
    // Both opening lines are written at the call, before the size is refused, and neither
    // operation may report completion.
    EXPECT_THAT(m_Log.Lines(), ElementsAre("I: Loading file (" + info + ")", "I: Saving file (" + meeting + ")"));
    std::filesystem::remove(info);
}

// The failure has to reach the awaiting caller as a system_error that names both the path and the
// system's reason, since the log shows nothing beyond the opening line.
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
    // Each entry fails at a different stage: no bytes at all, a wrong first byte, a valid start of
    // 93 bytes with nothing after it, and a well-formed stream with a bad value. In the last one
    // the end offset is 900 minutes, or 15 hours, against a limit of 14.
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
        // The log is shared by all cases of the loop; without clearing it the second case would
        // also see the line of the first.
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
    // One tick later than the first record is enough to tell them apart, so load1 returning the
    // first record proves that it ran before save2.
    MeetingInfo second(m_Time, DateTimeOffset{m_Time.UtcTicks + 1, 120});
    auto save1 = FileHandler::SaveFileAsync(path, first);
    auto load1 = FileHandler::LoadFileAsync(path); // must see the first save
    auto save2 = FileHandler::SaveFileAsync(path, second);
    auto del = FileHandler::DeleteFileAsync(path);
    // Whether the file exists must be decided when this load's turn comes, not at the call:
    // checked too early, it could find the state before the saves or the delete.
    auto load2 = FileHandler::LoadFileAsync(path);                   // after the delete: nothing
    auto other = FileHandler::LoadFileAsync(m_Folder.File("other")); // another path is not held up
    EXPECT_TRUE(other.IsCompleted());

    auto loaded = RunUntilComplete(load1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(MeetingInfo::FromNrbf(*loaded), first);
    EXPECT_EQ(RunUntilComplete(load2), nullptr);
    // load2 was queued last, so once it is done the three operations nobody awaited must be done
    // too.
    EXPECT_TRUE(save1.IsCompleted() && save2.IsCompleted() && del.IsCompleted());

    std::vector<std::string> lines;
    for (const auto& line : m_Log.Lines())
        if (line.find("other") == std::string::npos) lines.push_back(line);
    // The five opening lines come first because they are logged at the call; the completion lines
    // follow in the same order as the operations run one by one.
    EXPECT_THAT(lines,
                ElementsAre("I: Saving file (" + path + ")", "I: Loading file (" + path + ")", "I: Saving file (" + path + ")",
                            "I: Deleting file (" + path + ")", "I: Loading file (" + path + ")", "I: File saved (" + path + ")",
                            "I: File loaded (" + path + ")", "I: File saved (" + path + ")", "I: File deleted (" + path + ")",
                            "E: <color=red>File not found</color> (" + path + ")"));
}

TEST_F(FileHandlerTest, SaveWritesWhatTheGeneralWriterWritesForBothRecords) {
    MeetingInfo ended(m_Time, DateTimeOffset{m_Time.UtcTicks + 1, -840});
    // An offset of -840 minutes is exactly -14 hours, the lowest one accepted.
    ended.LocationInfo = LocationInfoHelper(14.42f, 50.08f, -1.5f, 1e30f);
    AssetBundleInfo shared("/d/abc", "abc", 2);
    shared.FilePath = shared.AssetBundleName; // the very same string object: a member reference
    // The info records cover the ways a string can be stored: its own object, a reference to an
    // earlier one, absent, or empty, where absent and empty must stay distinct. The 300-character
    // path needs a length prefix of two bytes, since one byte holds lengths up to 127: 300 = 2 *
    // 128 + 44 gives AC 02.
    const std::pair<const char*, std::shared_ptr<const Record>> records[] = {
        {"meeting, start only", std::make_shared<MeetingInfo>(m_Time, m_Time)},
        {"meeting with a location", std::make_shared<MeetingInfo>(ended)},
        {"info", std::make_shared<AssetBundleInfo>("/storage/emulated/0/Orvanto/p.bundle", "presentation", 12)},
        {"info, path is the name's string", std::make_shared<AssetBundleInfo>(shared)},
        {"info, absent name", std::make_shared<AssetBundleInfo>("/d/abc", nullptr, -1)},
        {"info, both absent", std::make_shared<AssetBundleInfo>()},
        {"info, two empty strings", std::make_shared<AssetBundleInfo>("", "", 0)},
        {"info, non-ASCII name", std::make_shared<AssetBundleInfo>(std::string(300, 'p'), "Přednáška ✓", 1)},
    };
    for (const auto& [name, record] : records) {
        SCOPED_TRACE(name);
        auto path = m_Folder.File("record.dat");
        // A file left by the previous case would lend its tail to a shorter record, and the
        // comparison with the plain stream would fail.
        std::filesystem::remove(path);
        EXPECT_TRUE(RunUntilComplete(FileHandler::SaveFileAsync(path, *record)));
        EXPECT_EQ(RecordTest::ReadFile(path), Nrbf::Write(record->ToNrbf()));
    }
}

// What a load gave: the record, or the failure's class and message, and the log lines.
template <typename T>
struct LoadOutcome {
    // Empty both for a missing file and for a failed load; Error tells the two apart.
    std::optional<T> Record;
    // Kept separately because two strings with equal text compare equal whether or not they are
    // one object.
    bool PathIsName = false;
    std::string Error;
    std::vector<std::string> Log;
};

bool PathIsName(const MeetingInfo&) { return false; }
// The overload is chosen by the record type, which lets the template below ask the same question
// of both; a meeting record has no such pair of strings and answers false.
bool PathIsName(const InfoFileRecord& info) { return info.FilePath.SameObject(info.AssetBundleName); }

// The typed load against LoadFileAsync and T::FromNrbf (what the callers did before): on every
// file, the same record (string sharing included) or the same failure, and the same log lines.
template <typename T, typename TypedLoad>
void ExpectTypedLoadAsGeneral(const std::string& path, Platform::ScopedLogCapture& log, TypedLoad typedLoad) {
    // Exceptions become data here, so a failure can be compared like a record. Clearing the log
    // first gives both runs the same starting point, and since loading leaves the file as it is,
    // the second run reads the same bytes.
    auto outcome = [&](auto load) {
        LoadOutcome<T> o;
        log.Clear();
        try {
            o.Record = load();
            if (o.Record) o.PathIsName = PathIsName(*o.Record);
        } catch (const std::exception& e) {
            o.Error = std::string(typeid(e).name()) + ": " + e.what();
        }
        o.Log = log.Lines();
        return o;
    };
    auto general = outcome([&]() -> std::optional<T> {
        auto root = RunUntilComplete(FileHandler::LoadFileAsync(path));
        if (!root) return std::nullopt;
        // A refusal by FromNrbf lands in the same outcome as one by the load itself, so the typed
        // load must match it in exception class and wording too.
        return T::FromNrbf(*root);
    });
    auto typed = outcome([&] { return RunUntilComplete(typedLoad(path)); });
    EXPECT_EQ(typed.Record, general.Record);
    EXPECT_EQ(typed.PathIsName, general.PathIsName);
    EXPECT_EQ(typed.Error, general.Error);
    EXPECT_EQ(typed.Log, general.Log);
}

TEST_F(FileHandlerTest, TypedLoadGivesTheGeneralLoadsRecordsAndFailures) {
    MeetingInfo ended(m_Time, DateTimeOffset{m_Time.UtcTicks + 1, 120});
    ended.LocationInfo = LocationInfoHelper(1, 2, 3, 4);
    AssetBundleInfo shared(nullptr, "abc", 2);
    shared.FilePath = shared.AssetBundleName;
    // Built by hand with AssetVersion ahead of the two strings, so a typed load that takes members
    // by position instead of by name gives a different record.
    RecordTest::Bytes reordered = RecordTest::HeaderAndLibrary();
    reordered.U8({5}).I32(1).Str("Orvanto.XR.AssetBundleInfo").I32(3).Str("AssetVersion").Str("FilePath").Str("AssetBundleName");
    reordered.U8({0, 1, 1}).U8({8}).I32(2).I32(2).U8({10}).U8({6}).I32(3).Str("abc").U8({11});
    const struct {
        const char* name;
        // An absent value means that no file is written, while an empty vector makes a file of
        // zero bytes; the first loads as nothing and the second fails.
        std::optional<RecordTest::ByteVector> bytes; // nothing: no file
    } cases[] = {
        {"no file", std::nullopt},
        {"meeting, start only", MeetingInfo(m_Time, m_Time).Encode()},
        {"meeting over a longer one", FileHandler::BytesAfterSave(MeetingInfo(m_Time, m_Time).Encode(), ended.Encode())},
        {"meeting with a location", ended.Encode()},
        {"info", AssetBundleInfo("/d/abc", "Přednáška ✓", 7).Encode()},
        {"info, path is the name's string", shared.Encode()},
        {"info, members in another order", reordered.v},
        {"empty file", RecordTest::ByteVector{}},
        {"text file", RecordTest::ByteVector{'h', 'e', 'l', 'l', 'o'}},
        {"stream cut short", RecordTest::HeaderAndLibrary().v},
        {"name that is not UTF-8", RecordTest::AssetBundleInfoClass().Hex("06 03 00 00 00 01 FF 0A 02 00 00 00 0B").v},
        {"start and end out of range",
         RecordTest::MeetingFile(m_Time.UtcTicks, 900, DateTimeOffset::k_MaxTicks + 1, 0, std::nullopt)},
        {"a LocationInfoHelper", LocationInfoHelper(1, 2, 3, 4).Encode()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = m_Folder.File("record.dat");
        std::filesystem::remove(path);
        if (c.bytes) RecordTest::WriteFile(path, *c.bytes);
        {
            // Every file is loaded as both types, so each valid record also serves as a wrong-type
            // case for the other load, and the LocationInfoHelper for both.
            SCOPED_TRACE("as a meeting record");
            ExpectTypedLoadAsGeneral<MeetingInfo>(path, m_Log, FileHandler::LoadMeetingInfoAsync);
        }
        {
            SCOPED_TRACE("as an info record");
            ExpectTypedLoadAsGeneral<InfoFileRecord>(path, m_Log, FileHandler::LoadInfoFileAsync);
        }
    }
}

TEST(FileHandlerBytesTest, BytesAfterSaveKeepOnlyTheOldBytesBeyondTheNewStream) {
    using V = RecordTest::ByteVector;
    // The new stream comes first and the old content second: two new bytes cover the first two of
    // four, leaving 9 and 7. In the other two cases the old content is shorter or empty and adds
    // nothing.
    EXPECT_EQ(FileHandler::BytesAfterSave({1, 2}, {9, 9, 9, 7}), (V{1, 2, 9, 7}));
    EXPECT_EQ(FileHandler::BytesAfterSave({1, 2, 3}, {9}), (V{1, 2, 3}));
    EXPECT_EQ(FileHandler::BytesAfterSave({1, 2}, {}), (V{1, 2}));
}

} // namespace
