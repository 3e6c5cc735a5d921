// `orvanto-viewer records check` and `records show` on real files: a record file of the viewer
// holds an info or a meeting record; a file of any other record class is refused in one line.
#include "storage/location_info_helper.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_writer.h"
#include "tests/support/measured_run.h"
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace {

using ::testing::HasSubstr;

using Outcome = TestSupport::ViewerOutcome;
using TestSupport::RunViewer;

void WriteRecord(const std::string& path, const Nrbf::Object& object) {
    const auto bytes = Nrbf::Write(object);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(RecordsCommand, OnlyInfoAndMeetingRecordsAreRecordFiles) {
    TestSupport::TempFolder folder;
    const std::string location = folder.File("location.info");
    WriteRecord(location, Orvanto::XR::LocationInfoHelper(1, 2, 3, 4).ToNrbf());
    const std::string meeting = folder.File("meeting.info");
    const Orvanto::XR::DateTimeOffset start{638530000000000000, 120};
    WriteRecord(meeting, Orvanto::XR::MeetingInfo(start, start).ToNrbf());

    const std::string refused = "orvanto-viewer records: " + location +
                                ": the root object is a Orvanto.XR.LocationInfoHelper, not a Orvanto.XR.AssetBundleInfo "
                                "or a Orvanto.XR.MeetingInfo\n";
    // check finds a bad file (1); show cannot use it (2).
    for (auto [command, status] : {std::pair{"check", 1}, std::pair{"show", 2}}) {
        SCOPED_TRACE(command);
        Outcome outcome = RunViewer(std::string("records ") + command + " " + location);
        EXPECT_EQ(outcome.Status, status);
        EXPECT_EQ(outcome.Output, refused);
    }
    Outcome checked = RunViewer("records check " + meeting);
    EXPECT_EQ(checked.Status, 0) << checked.Output;
    EXPECT_THAT(checked.Output, HasSubstr("valid Orvanto.XR.MeetingInfo record"));
}

// Huge sparse files, made and removed by the test: they take no disk, but a reader that believed
// their size would take all of it in memory.
TEST(RecordsCommand, AFileFarAboveTheCapOfARecordFileIsRefusedUnread) {
    TestSupport::TempFolder folder;
    struct Case {
        const char* Command;
        const char* Name;
        off_t Size;
        const char* Described;
        int Status; // check: a bad file (1); show: unusable input (2)
    };
    const Case cases[] = {
        {"check", "meeting.info", off_t{5000000000}, "4.7 GiB (5000000000 bytes)", 1},
        {"show", "save.dat", off_t{100} << 30, "100 GiB (107374182400 bytes)", 2},
    };
    // What the program takes for a small file: sanitizer builds start far above a release build.
    const std::string small = folder.Write("small.dat", "not a record").string();
    const long baselineKiB = TestSupport::RunMeasured({TestSupport::ViewerProgram(), "records", "show", small}).PeakKiB;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        const std::string file = folder.File(c.Name);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool sized = ::ftruncate(fd, c.Size) == 0;
        ::close(fd);
        ASSERT_TRUE(sized) << "the file system takes no sparse file of this size";
        const auto run = TestSupport::RunMeasured({TestSupport::ViewerProgram(), "records", c.Command, file});
        ::unlink(file.c_str());
        EXPECT_EQ(run.Status, c.Status);
        EXPECT_EQ(run.Output,
                  "orvanto-viewer records: " + file + ": " + c.Described + ", more than the 1 MiB a record file may hold\n");
        EXPECT_LT(run.PeakKiB - baselineKiB, 64 * 1024) << "peak " << run.PeakKiB << " KiB, baseline " << baselineKiB << " KiB";
    }
}

} // namespace
