// Runs of the built program at the same time on one device root: the root is held by one run,
// every other is refused at once naming the root and the holder, and the root keeps a whole
// meeting record and no half-made file.
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using TestSupport::RunCommand;
using TestSupport::RunViewer;
using TestSupport::ShellQuote;

TEST(ParallelRuns, TenRunsOnOneDeviceRootOneRunsTheOthersAreRefusedCleanly) {
    TestSupport::TempFolder folder;
    const std::string device = folder.File("device");
    std::string script;
    for (int i = 0; i < 10; ++i) {
        const std::string at = folder.File(std::to_string(i));
        script += "( " + ShellQuote(TestSupport::ViewerProgram()) + " run --device-root " + ShellQuote(device) + " >" +
                  ShellQuote(at + ".out") + " 2>" + ShellQuote(at + ".err") + "; echo $? >" + ShellQuote(at + ".rc") + " ) & ";
    }
    ASSERT_EQ(RunCommand(script + "wait").Status, 0);

    const std::string refusal = "orvanto-viewer run: the device root " + device + " is in use by another run: process ";
    int ran = 0;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const std::string status = folder.Read(std::to_string(i) + ".rc");
        const std::string errors = folder.Read(std::to_string(i) + ".err");
        if (status == "0\n") {
            ++ran;
            EXPECT_THAT(folder.Read(std::to_string(i) + ".out"), HasSubstr("result: passed"));
            EXPECT_EQ(errors, "");
            continue;
        }
        // Refused before it did anything: one line naming the root and the run that holds it.
        EXPECT_EQ(status, "2\n") << errors;
        EXPECT_THAT(errors, StartsWith(refusal));
        EXPECT_THAT(errors, HasSubstr(" run --device-root " + device + ")\n"));
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_EQ(folder.Read(std::to_string(i) + ".out"), "");
    }
    EXPECT_GE(ran, 1);

    // What the runs left is whole: the meeting record of a journey, and no temporary copy.
    const fs::path working = fs::path(device) / "storage/emulated/0/Android/data/com.orvanto.presenter/files";
    const auto shown =
        RunViewer("records show --json " + ShellQuote((working / "meeting.info").string()), TestSupport::Streams::Apart);
    ASSERT_EQ(shown.Status, 0) << shown.Output << shown.Error;
    const auto record = nlohmann::json::parse(shown.Output)["record"];
    EXPECT_THAT(record["StartTime"]["local"].get<std::string>(), StartsWith("2026-01-05T10:00"));
    EXPECT_TRUE(record["LocationInfo"].is_object());
    for (const auto& entry : fs::directory_iterator(working)) {
        const std::string name = entry.path().filename().string();
        EXPECT_THAT(name, ::testing::AnyOf("meeting.info", "orvantoexample")) << "left behind";
    }
}

} // namespace
