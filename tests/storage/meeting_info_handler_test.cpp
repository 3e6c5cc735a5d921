/*
 * The tests drive the handler's start, end and location saves against a real file in a scratch
 * folder, then compare the decoded record, and in places the raw bytes and the log. Most of them
 * start several saves without waiting, so that the order kept by the per-path queue is what
 * decides the result. A test may read the file only after awaiting the last save's task or calling
 * Settle. The remaining cases feed the end save a missing file, undecodable bytes or a record of
 * another class, and check that nothing gets written.
 */
#include "storage/meeting_info_handler.h"

#include "platform/async/run_until_complete.h"
#include "platform/log/log.h"
#include "storage/file_handler.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "tests/storage/record_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace Orvanto::XR;
using Platform::RunUntilComplete;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class MeetingInfoHandlerTest : public ::testing::Test {
protected:
    // Waits for every meeting operation started so far.
    void Settle() {
        // Needed after a start or location save, which the tests call without a task to await.
        // Flush goes by path, so it covers only operations that share this path's queue.
        auto flush = MeetingInfoHandler::Flush(m_Path);
        RunUntilComplete(flush);
    }

    // Decodes what is on disk, not what the handler holds in memory. A missing file becomes an
    // exception, which fails the test before an empty result is dereferenced.
    MeetingInfo Stored() {
        auto loaded = RunUntilComplete(FileHandler::LoadFileAsync(m_Path));
        if (!loaded) throw std::runtime_error("no meeting file");
        return MeetingInfo::FromNrbf(*loaded);
    }

    // Only the coordinates vary between calls. The fixed accuracies 3 and 4 return as the last two
    // arguments of the expected LocationInfoHelper; the altitude and timestamp have no counterpart
    // there.
    static Platform::LocationInfo Reading(float longitude, float latitude) {
        Platform::LocationInfo r{};
        r.Longitude = longitude;
        r.Latitude = latitude;
        r.Altitude = 300;
        r.HorizontalAccuracy = 3;
        r.VerticalAccuracy = 4;
        r.Timestamp = 1.7e9;
        return r;
    }

    RecordTest::ScratchFolder m_Folder;
    // Initialised from m_Folder, so it must stay declared after it.
    std::string m_Path = m_Folder.File("meeting.info");
    Platform::ScopedLogCapture m_Log;
    // The three moments are distinct and in order (08:00, 09:30 and 09:45 UTC), so a record
    // written by the wrong save shows up as a wrong time. All carry the offset 120, which the byte
    // comparisons expect beside each tick count.
    DateTimeOffset m_Start{Platform::WallClock::TicksFromUtc(2024, 6, 3, 8, 0), 120};
    DateTimeOffset m_End{Platform::WallClock::TicksFromUtc(2024, 6, 3, 9, 30), 120};
    DateTimeOffset m_Quit{Platform::WallClock::TicksFromUtc(2024, 6, 3, 9, 45), 120};
};

TEST_F(MeetingInfoHandlerTest, StartThenEndAtReturnThenEndAtQuitFollowEachOther) {
    // As the viewer does it: the start is not awaited, the return's end and the quit's end follow
    // at once; the per-path queue keeps them from interleaving.
    MeetingInfoHandler::SaveStartMeetingTime(m_Path, m_Start);
    auto atReturn = MeetingInfoHandler::SaveEndMeetingTime(m_Path, m_End, Reading(14, 50));
    auto atQuit = MeetingInfoHandler::SaveEndMeetingTime(m_Path, m_Quit, Reading(15, 51));
    RunUntilComplete(atReturn);
    RunUntilComplete(atQuit);

    const auto& p = m_Path;
    // The first four lines are logged while the three calls are being made, before any save has
    // finished. The rest shows the turns: the second end loads only after the first end's "File
    // saved", so it works on the finished record.
    EXPECT_THAT(m_Log.Lines(), ElementsAreArray({
                                   "I: Saving meeting start time into " + p,
                                   "I: Saving file (" + p + ")",
                                   "I: Saving meeting end time and location into " + p,
                                   "I: Saving meeting end time and location into " + p,
                                   "I: File saved (" + p + ")", // the start
                                   "I: Loading file (" + p + ")",
                                   "I: File loaded (" + p + ")", // the return's end
                                   "I: Saving file (" + p + ")",
                                   "I: File saved (" + p + ")",
                                   "I: Loading file (" + p + ")",
                                   "I: File loaded (" + p + ")", // the quit's end
                                   "I: Saving file (" + p + ")",
                                   "I: File saved (" + p + ")",
                               }));
    // The start comes from the first save, while end time and location both come from the quit,
    // which ran last.
    MeetingInfo expected(m_Start, m_Quit);
    expected.LocationInfo = LocationInfoHelper(15, 51, 3, 4);
    EXPECT_EQ(Stored(), expected);
    // Compares the whole file with one built by the test helper, so a change of the on-disk layout
    // fails here even if writer and reader still agree with each other.
    EXPECT_EQ(RecordTest::ReadFile(m_Path),
              RecordTest::MeetingFile(m_Start.UtcTicks, 120, m_Quit.UtcTicks, 120, RecordTest::Location{15, 51, 3, 4}));
}

TEST_F(MeetingInfoHandlerTest, AwaitedEndsEachSeeThePreviousRecord) {
    MeetingInfoHandler::SaveStartMeetingTime(m_Path, m_Start);
    RunUntilComplete(MeetingInfoHandler::SaveEndMeetingTime(m_Path, m_End, Reading(14, 50)));
    MeetingInfo afterFirst(m_Start, m_End);
    afterFirst.LocationInfo = LocationInfoHelper(14, 50, 3, 4);
    EXPECT_EQ(Stored(), afterFirst);

    // The second end replaces the end time and the location of a finished record, and the start
    // must survive the reload.
    RunUntilComplete(MeetingInfoHandler::SaveEndMeetingTime(m_Path, m_Quit, Reading(15, 51)));
    MeetingInfo afterSecond(m_Start, m_Quit);
    afterSecond.LocationInfo = LocationInfoHelper(15, 51, 3, 4);
    EXPECT_EQ(Stored(), afterSecond);
}

TEST_F(MeetingInfoHandlerTest, EndWithoutStartLogsNotSavedAndCreatesNoFile) {
    auto task = MeetingInfoHandler::SaveEndMeetingTime(m_Path, m_End, Reading(14, 50));
    // With no file to load the task is already complete when the call returns. It reports the
    // failure through the log and not as a fault, so awaiting it would not throw.
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_FALSE(task.IsFaulted());
    // The list is exact, so the absence of a "Saving file" line also proves that no write was
    // attempted.
    EXPECT_THAT(m_Log.Lines(),
                ElementsAre("I: Saving meeting end time and location into " + m_Path, "I: Loading file (" + m_Path + ")",
                            "E: <color=red>File not found</color> (" + m_Path + ")",
                            "E: <color=red>Meeting end time not saved</color>"));
    EXPECT_FALSE(std::filesystem::exists(m_Path));
}

TEST_F(MeetingInfoHandlerTest, SecondStartReplacesAnEndedRecordKeepingTheOldTail) {
    MeetingInfoHandler::SaveStartMeetingTime(m_Path, m_Start);
    RunUntilComplete(MeetingInfoHandler::SaveEndMeetingTime(m_Path, m_End, Reading(14, 50)));
    // Kept for the tail comparison below: this record includes a location, so it is longer than
    // the one a start writes.
    auto ended = RecordTest::ReadFile(m_Path);

    MeetingInfoHandler::SaveStartMeetingTime(m_Path, m_Quit);
    Settle();
    // A start save stores its time as the end time too and carries no location. The leftover bytes
    // of the longer record do not disturb decoding.
    EXPECT_EQ(Stored(), MeetingInfo(m_Quit, m_Quit));
    auto bytes = RecordTest::ReadFile(m_Path);
    auto start = RecordTest::MeetingFile(m_Quit.UtcTicks, 120, m_Quit.UtcTicks, 120, std::nullopt);
    // The shorter record is written over the front of the file without truncating it. Equal sizes
    // are asserted first because the tail comparison walks `ended` for as many bytes as `bytes`
    // has left.
    ASSERT_EQ(bytes.size(), ended.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(bytes.begin() + static_cast<long>(start.size()), bytes.end(),
                           ended.begin() + static_cast<long>(start.size())));
}

TEST_F(MeetingInfoHandlerTest, LocationAndEndStartedTogetherLoseNeitherChange) {
    MeetingInfoHandler::SaveStartMeetingTime(m_Path, m_Start);
    // Each of these saves loads the record, changes its part and writes it all back. If two
    // overlapped, the later write would bring back the values it had loaded and undo the other's
    // change.
    MeetingInfoHandler::SaveLocation(m_Path, Reading(1, 2));
    auto end = MeetingInfoHandler::SaveEndMeetingTime(m_Path, m_End, Reading(14, 50));
    MeetingInfoHandler::SaveLocation(m_Path, Reading(7, 8));
    RunUntilComplete(end);
    // Awaiting `end` is not enough, since the last location save is queued behind it.
    Settle();
    MeetingInfo expected(m_Start, m_End); // the end time survives the later location-only save
    expected.LocationInfo = LocationInfoHelper(7, 8, 3, 4);
    EXPECT_EQ(Stored(), expected);
}

TEST_F(MeetingInfoHandlerTest, TwoSpellingsOfOnePathTakeOneTurn) {
    // Three spellings name one file. If the queue went by the raw string, each would get its own
    // queue and the saves could overlap. Settle flushes by m_Path, so it too relies on the
    // spellings being matched.
    const std::string dotted = m_Folder.File("./meeting.info");
    const std::string doubled = m_Folder.Path().string() + "//meeting.info";
    MeetingInfoHandler::SaveStartMeetingTime(m_Path, m_Start);
    MeetingInfoHandler::SaveLocation(dotted, Reading(1, 2));
    auto end = MeetingInfoHandler::SaveEndMeetingTime(doubled, m_End, Reading(14, 50));
    MeetingInfoHandler::SaveLocation(dotted, Reading(7, 8));
    RunUntilComplete(end);
    Settle();
    MeetingInfo expected(m_Start, m_End);
    expected.LocationInfo = LocationInfoHelper(7, 8, 3, 4);
    EXPECT_EQ(Stored(), expected);
}

// The current folder reached through a symbolic link: getcwd() gives the physical folder, the
// absolute spelling goes through the link. A start saved under one spelling and an end under the
// other take one turn, also when the file itself is reached through a link.
TEST_F(MeetingInfoHandlerTest, SpellingsThroughSymbolicLinksTakeOneTurn) {
    namespace fs = std::filesystem;
    fs::create_directory(m_Folder.Path() / "real");
    fs::create_directory_symlink("real", m_Folder.Path() / "linked");
    fs::create_symlink("meeting.info", m_Folder.Path() / "real" / "alias.info"); // its target does not exist yet
    // The current folder belongs to the whole process, so it is restored before the checks at the
    // end and before the scratch folder goes away.
    const fs::path before = fs::current_path();
    fs::current_path(m_Folder.Path() / "linked");
    const std::string relative = "meeting.info";
    const std::string throughLink = (m_Folder.Path() / "linked" / "meeting.info").string();
    const std::string physical = (m_Folder.Path() / "real" / "meeting.info").string();
    const std::string alias = (m_Folder.Path() / "linked" / "alias.info").string();
    // The keys must already agree while meeting.info does not exist, so resolving them cannot
    // depend on the file being there.
    EXPECT_EQ(FileHandler::QueueKey(relative), FileHandler::QueueKey(throughLink));
    EXPECT_EQ(FileHandler::QueueKey(alias), FileHandler::QueueKey(physical));

    int ended = 0;
    // Repeated because an overlap would depend on timing and might not show in a single round.
    // Even rounds start through the alias and odd ones through the relative path, 20 of each; the
    // end goes through the linked folder.
    for (int i = 0; i < 40; ++i) {
        MeetingInfoHandler::SaveStartMeetingTime(i % 2 ? relative : alias, m_Start);
        auto end = MeetingInfoHandler::SaveEndMeetingTime(throughLink, m_End, Reading(14, 50));
        RunUntilComplete(end);
        auto loaded = RunUntilComplete(FileHandler::LoadFileAsync(physical));
        // A start alone leaves EndTime at m_Start, so a round counts only if the end was really
        // saved.
        if (loaded && MeetingInfo::FromNrbf(*loaded).EndTime == m_End) ++ended;
        // Without the removal, an end that overtook its start would find the previous round's
        // record and still succeed. It also leaves the alias without a target again.
        fs::remove(physical);
    }
    fs::current_path(before);
    EXPECT_EQ(ended, 40) << "every end found the start saved before it";
    EXPECT_FALSE(m_Log.Contains("Meeting end time not saved"));
}

TEST_F(MeetingInfoHandlerTest, SaveLocationKeepsBothTimes) {
    // With no record to update, the failure is logged before the call returns, so the last line
    // can be checked without settling.
    MeetingInfoHandler::SaveLocation(m_Path, Reading(1, 2));
    EXPECT_EQ(m_Log.Lines().back(), "E: <color=red>Meeting location not saved</color>");

    MeetingInfoHandler::SaveStartMeetingTime(m_Path, m_Start);
    MeetingInfoHandler::SaveLocation(m_Path, Reading(1, 2));
    Settle();
    // The end time equals the start because only a start was saved; the location save must leave
    // both as they are.
    MeetingInfo expected(m_Start, m_Start);
    expected.LocationInfo = LocationInfoHelper(1, 2, 3, 4);
    EXPECT_EQ(Stored(), expected);
}

TEST_F(MeetingInfoHandlerTest, UndecodableFileFailsTheEndAndStaysUnchanged) {
    const RecordTest::ByteVector bytes{'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'c', 'o', 'r', 'd'};
    RecordTest::WriteFile(m_Path, bytes);
    auto task = MeetingInfoHandler::SaveEndMeetingTime(m_Path, m_End, Reading(14, 50));
    // Unlike a missing file, a file that cannot be decoded faults the task, and the exception
    // appears when it is awaited.
    EXPECT_THROW(RunUntilComplete(task), Nrbf::FormatError);
    EXPECT_EQ(RecordTest::ReadFile(m_Path), bytes);
    EXPECT_FALSE(m_Log.Contains("Saving file"));
}

TEST_F(MeetingInfoHandlerTest, FileOfAnotherClassFailsTheEndAndStaysUnchanged) {
    // These bytes decode properly but hold another class, so the failure comes from the class
    // check, as RecordError and not FormatError.
    LocationInfoHelper other(1, 2, 3, 4);
    auto bytes = Nrbf::Write(other.ToNrbf());
    RecordTest::WriteFile(m_Path, bytes);
    auto task = MeetingInfoHandler::SaveEndMeetingTime(m_Path, m_End, Reading(14, 50));
    EXPECT_THROW(RunUntilComplete(task), RecordError);
    EXPECT_EQ(RecordTest::ReadFile(m_Path), bytes);

    // Not awaited: the failure is logged as an unhandled error.
    m_Log.Clear();
    MeetingInfoHandler::SaveLocation(m_Path, Reading(1, 2));
    Settle();
    EXPECT_TRUE(m_Log.Contains("Unhandled exception in MeetingInfoHandler.SaveLocation: the record is a "
                               "Orvanto.XR.LocationInfoHelper, not a Orvanto.XR.MeetingInfo"));
}

} // namespace
