// `orvanto-viewer records check` and `records show` on real files: a record file of the viewer
// holds an info or a meeting record; a file of any other record class is refused in one line.
#include "storage/location_info_helper.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_writer.h"
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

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

} // namespace
