// Interleaving of the meeting records: several tasks run random schedules of start, location and
// end operations on one meeting file, each naming the file in its own spelling (absolute or
// relative) and awaiting what it may await; the final file must be what a model of the operations
// in call order says.

#include "platform/async/run_on_worker.h"
#include "platform/async/run_until_complete.h"
#include "platform/log/log.h"
#include "storage/file_handler.h"
#include "storage/meeting_info.h"
#include "storage/meeting_info_handler.h"
#include "tests/reliability/meeting_records.h"
#include "tests/reliability/reliability_counts.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace Orvanto::XR;
using Platform::RunUntilComplete;
using Platform::Task;

namespace {

enum class Kind { Start, Location, End };

struct Op {
    Kind What;
    long Value; // unique per schedule: the times and the reading of the operation
    int Spelling;
};

// The meeting file after `calls`, applied in call order as the handler's rules say.
std::optional<MeetingInfo> Model(const std::vector<Op>& calls) {
    std::optional<MeetingInfo> file;
    for (const auto& op : calls) {
        auto helper = LocationInfoHelper(static_cast<float>(op.Value), static_cast<float>(-op.Value), 3, 4);
        switch (op.What) {
        case Kind::Start: file = MeetingInfo(Reliability::Time(op.Value), Reliability::Time(op.Value)); break;
        case Kind::Location:
            if (file) file->LocationInfo = helper;
            break;
        case Kind::End:
            if (file) {
                file->EndTime = Reliability::Time(op.Value);
                file->LocationInfo = helper;
            }
            break;
        }
    }
    return file;
}

const char* Name(Kind k) { return k == Kind::Start ? "start" : k == Kind::Location ? "location" : "end"; }

class Schedule {
public:
    explicit Schedule(const TestSupport::TempFolder& folder) {
        const std::string dir = folder.Path().string();
        std::filesystem::create_directories(folder.Path() / "sub");
        m_Spellings = {dir + "/meeting.info", dir + "//meeting.info", dir + "/./meeting.info", dir + "/sub/../meeting.info",
                       dir + "/.//sub/..//./meeting.info",
                       // relative to the working folder
                       std::filesystem::path(dir + "/meeting.info").lexically_relative(std::filesystem::current_path()).string()};
    }

    const std::vector<std::string>& Spellings() const { return m_Spellings; }
    std::vector<Op>& Calls() { return m_Calls; }

    // One task: its operations in order, with random pauses (worker round trips) between them, so
    // that the tasks' steps interleave differently every time.
    Task<void> Actor(std::vector<Op> ops, std::vector<int> pauses) {
        for (std::size_t k = 0; k < ops.size(); ++k) {
            for (int p = 0; p < pauses[k]; ++p) co_await Platform::RunOnWorker([] {});
            const Op op = ops[k];
            const std::string& path = m_Spellings[static_cast<std::size_t>(op.Spelling)];
            m_Calls.push_back(op);
            switch (op.What) {
            case Kind::Start: MeetingInfoHandler::SaveStartMeetingTime(path, Reliability::Time(op.Value)); break;
            case Kind::Location: MeetingInfoHandler::SaveLocation(path, Reliability::Reading(op.Value)); break;
            case Kind::End: {
                auto end =
                    MeetingInfoHandler::SaveEndMeetingTime(path, Reliability::Time(op.Value), Reliability::Reading(op.Value));
                co_await end;
                break;
            }
            }
        }
    }

private:
    std::vector<std::string> m_Spellings;
    std::vector<Op> m_Calls;
};

std::string Describe(const std::vector<Op>& calls) {
    std::string text;
    for (const auto& op : calls) text += std::string(Name(op.What)) + "(" + std::to_string(op.Value) + ") ";
    return text;
}

std::string Describe(const std::optional<MeetingInfo>& record) {
    if (!record) return "no file";
    std::string text = "start " + record->StartTime.ToString() + ", end " + record->EndTime.ToString();
    if (record->LocationInfo) text += ", location " + std::to_string(record->LocationInfo->Longitude);
    return text;
}

TEST(MeetingInterleavingTest, TheFinalRecordIsWhatTheOperationsInCallOrderMake) {
    const int schedules = Reliability::Count(1000, 10000);
    std::mt19937 random(std::random_device{}());
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    long operations = 0;
    int endedWithoutFile = 0;

    for (int s = 0; s < schedules && !HasFailure(); ++s) {
        TestSupport::TempFolder folder("orvanto-interleave");
        Platform::ScopedLogCapture log;
        Schedule schedule(folder);
        const int spellings = static_cast<int>(schedule.Spellings().size());

        long value = 0;
        std::vector<Task<void>> actors;
        const int actorCount = pick(2, 4);
        for (int a = 0; a < actorCount; ++a) {
            std::vector<Op> ops;
            std::vector<int> pauses;
            for (int n = pick(1, 4); n > 0; --n) {
                int roll = pick(0, 9); // starts and ends most, as the viewer does
                Kind kind = roll < 4 ? Kind::Start : roll < 8 ? Kind::End : Kind::Location;
                ops.push_back({kind, ++value, pick(0, spellings - 1)});
                pauses.push_back(pick(0, 2));
            }
            operations += static_cast<long>(ops.size());
            actors.push_back(schedule.Actor(std::move(ops), std::move(pauses)));
        }
        for (const auto& actor : actors) RunUntilComplete(actor);
        // The starts and locations nobody awaits: wait for them through every spelling.
        for (const auto& path : schedule.Spellings()) RunUntilComplete(MeetingInfoHandler::Flush(path));

        const auto expected = Model(schedule.Calls());
        std::optional<MeetingInfo> stored;
        auto loaded = RunUntilComplete(FileHandler::LoadFileAsync(schedule.Spellings()[0]));
        if (loaded) stored = MeetingInfo::FromNrbf(*loaded);
        if (!expected) ++endedWithoutFile;
        EXPECT_EQ(stored, expected) << "schedule " << s << ": " << Describe(schedule.Calls())
                                    << "\n  model: " << Describe(expected) << "\n  file:  " << Describe(stored);

        // The only errors allowed are those of an operation that found no file yet.
        for (const auto& message : log.Sink().Messages()) {
            if (message.Level != Platform::LogLevel::Error) continue;
            bool expectedError = message.Text == "<color=red>Meeting end time not saved</color>" ||
                                 message.Text == "<color=red>Meeting location not saved</color>" ||
                                 message.Text.rfind("<color=red>File not found</color> (", 0) == 0;
            EXPECT_TRUE(expectedError) << "schedule " << s << ": " << message.Text;
        }
        // Nothing but the meeting file (and the spelling's sub-folder) stays in the folder.
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            auto name = entry.path().filename().string();
            EXPECT_TRUE(name == "meeting.info" || name == "sub") << "schedule " << s << " left " << name;
        }
    }
    std::printf("meeting interleaving test: %d schedules, %ld operations, %d ended without a file\n", schedules, operations,
                endedWithoutFile);
}

} // namespace
