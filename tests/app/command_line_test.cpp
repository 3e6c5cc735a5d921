// The command line as a user meets it: every bad input gets its exit status and one first line
// that names the value; results come as one JSON object when asked, set-up failures too; a signal
// ends a run cleanly; output folders are made.
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

// POSIX leaves it to the program to declare this. The signal test hands it to posix_spawn so that
// the child gets the environment of the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using TestSupport::TempFolder;

using Outcome = TestSupport::ViewerOutcome;
using TestSupport::RunViewer;
using TestSupport::Streams;

// Without a line break find gives npos and substr returns the whole text, so an empty stream
// yields an empty first line.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The table separates the two failure statuses: 2 for arguments or paths that cannot be used, 1
// when the command did its work and the result is bad, as with a failed scenario step or a file
// that is no record stream.
TEST(CommandLine, EachBadInputHasItsExitStatusAndFirstLine) {
    TempFolder folder;
    fs::create_directory(folder.Path() / "dir");
    const std::string dir = folder.File("dir");
    const std::string missing = folder.File("missing");
    // A valid scenario whose only step cannot hold: at step 0 the state is still Initializing. It
    // therefore ends with status 1, unlike a scenario path that cannot be read.
    const std::string failing = folder.Write("failing.json", R"([{"do": "expectState", "state": "Presentation"}])").string();
    // The first byte is 'h', which is 104, where a record stream has record type 0; that is the
    // number the expected message ends with.
    const std::string notRecord = folder.Write("text.dat", "hi\n").string();
    const std::string fifo = folder.File("fifo");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A
    // handover that opened the path before looking at its type would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string Arguments;
        int Exit;
        std::string FirstLine; // of standard error
    };
    // In these argument strings '' stands for an empty argument. The two clock cases at the ends
    // of the calendar are well formed but leave the range: 0001-01-01T00:00 at +14:00 is 10:00 UTC
    // on the day before year 1 begins, and 9999-12-31T23:59:59Z leaves no room for the run that
    // follows. The lower bound of --frames depends on the scenario: 1 normally, 0 with --scenario
    // none.
    const Case cases[] = {
        {"", 2, "orvanto-viewer: A subcommand is required"},
        {"jump", 2, "orvanto-viewer: unknown command 'jump' (commands: handover, package, records, run, test, view)"},
        {"records jump", 2, "orvanto-viewer: unknown command 'jump' (commands: show, check, write-info)"},
        {"run --bogus", 2, "orvanto-viewer: The following argument was not expected: --bogus"},
        {"run --platform mars", 2, "orvanto-viewer: --platform: mars not in {android,ios,editor}"},
        // One reader per kind of value, whichever subcommand takes it.
        {"run --frame-time 5", 2, "orvanto-viewer run: --frame-time 5: out of range (0.001 to 1)"},
        {"run --frame-time nan --clock 2026-01-05T10:00", 2,
         "orvanto-viewer run: --frame-time nan: not a number (a decimal number from 0.001 to 1 is expected)"},
        {"run --snapshot-scale inf", 2,
         "orvanto-viewer run: --snapshot-scale inf: not a number (a decimal number from 0.05 to 1 is expected)"},
        {"view --render-scale nan", 2,
         "orvanto-viewer view: --render-scale nan: not a number (a decimal number from 0.05 to 1 is expected)"},
        {"view --size 460x1000junk", 2,
         "orvanto-viewer view: --size 460x1000junk: expected WIDTHxHEIGHT, e.g. 460x1000, each from 100 to 8192"},
        {"view --device-root ''", 2,
         "orvanto-viewer view: --device-root '': an empty folder name (leave the option out for a temporary one)"},
        {"run --clock 2026-01-05T-5:-9", 2,
         "orvanto-viewer run: --clock 2026-01-05T-5:-9: expected a date and time such as 2026-01-05T10:00:00+01:00, or now"},
        {"run --clock 2026-01-05T10:00+-1:00", 2,
         "orvanto-viewer run: --clock 2026-01-05T10:00+-1:00: expected a date and time such as 2026-01-05T10:00:00+01:00, or "
         "now"},
        {"run --frames abc", 2, "orvanto-viewer run: --frames abc: not a number (a whole number from 1 to 1000000 is expected)"},
        {"run --frames 2147483647", 2, "orvanto-viewer run: --frames 2147483647: out of range (1 to 1000000)"},
        {"run --frames 99999999999999999999999", 2,
         "orvanto-viewer run: --frames 99999999999999999999999: out of range (1 to 1000000)"},
        {"run --scenario none --frames -1", 2, "orvanto-viewer run: --frames -1: out of range (0 to 1000000)"},
        {"run --clock 2026-02-31T10:00", 2, "orvanto-viewer run: --clock 2026-02-31T10:00: there is no day 31 in 2026-02"},
        {"run --clock 2023-02-29T10:00", 2, "orvanto-viewer run: --clock 2023-02-29T10:00: there is no day 29 in 2023-02"},
        {"run --clock 0001-01-01T00:00+14:00", 2,
         "orvanto-viewer run: --clock 0001-01-01T00:00+14:00: outside what a meeting record can hold (0001-01-01T00:00 to "
         "9999-12-31T23:59, in UTC and in local time, for the whole run)"},
        {"run --clock 9999-12-31T23:59:59Z", 2,
         "orvanto-viewer run: --clock 9999-12-31T23:59:59Z: outside what a meeting record can hold (0001-01-01T00:00 to "
         "9999-12-31T23:59, in UTC and in local time, for the whole run)"},
        {"run --device-root ''", 2,
         "orvanto-viewer run: --device-root '': an empty folder name (leave the option out for a temporary one)"},
        {"run --scenario " + dir, 2, "orvanto-viewer run: " + dir + ": is a directory, not a file"},
        {"run --environment " + missing, 2, "orvanto-viewer run: " + missing + ": no such file"},
        {"run --scenario " + failing, 1,
         "orvanto-viewer run: " + failing + ": step 0 (expectState): state is Initializing, expected Presentation"},
        {"records write-info --version 0x10 " + folder.File("a.dat"), 2,
         "orvanto-viewer records: --version 0x10: not a number (a whole number from -2147483648 to 2147483647 is expected)"},
        {"records write-info --version '' " + folder.File("a.dat"), 2,
         "orvanto-viewer records: --version '': not a number (a whole number from -2147483648 to 2147483647 is expected)"},
        {"records write-info --version 2147483648 " + folder.File("a.dat"), 2,
         "orvanto-viewer records: --version 2147483648: out of range (-2147483648 to 2147483647)"},
        {"records show /dev/zero", 2, "orvanto-viewer records: /dev/zero: is not a regular file"},
        {"records show " + dir, 2, "orvanto-viewer records: " + dir + ": is a directory, not a file"},
        {"records check " + missing, 2, "orvanto-viewer records: " + missing + ": no such file"},
        {"records check " + notRecord, 1,
         "orvanto-viewer records: " + notRecord +
             ": invalid record stream at byte 0: not a record stream: it must begin with the serialization header "
             "(record type 0), found 104"},
        {"package inspect " + dir, 2, "orvanto-viewer package inspect: " + dir + ": is a directory, not a file"},
        {"handover --device-root '' " + notRecord, 2, "orvanto-viewer handover: --device-root '': an empty folder name"},
        {"handover --device-root " + folder.File("device") + " --version 0x10 " + notRecord, 2,
         "orvanto-viewer handover: --version 0x10: not a number (a whole number from -2147483648 to 2147483647 is expected)"},
        {"handover --device-root " + folder.File("root") + " " + dir, 2,
         "orvanto-viewer handover: " + dir + ": is a directory, not a package file"},
        {"handover --device-root " + folder.File("root") + " " + fifo, 2,
         "orvanto-viewer handover: " + fifo + ": is not a regular file, so no package file"},
        {"handover --device-root " + folder.File("root") + " " + missing, 2,
         "orvanto-viewer handover: " + missing + ": no such package file"},
        // An output path that is a folder: refused before the run, never "Success".
        {"run --scenario none --frames 1 --report " + dir, 2,
         "orvanto-viewer run: --report " + dir + ": is a directory, not a file"},
        {"records write-info --version 1 " + dir, 2,
         "orvanto-viewer records: " + dir + ": cannot replace a non-regular file '" + dir + "': Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        const Outcome outcome = RunViewer(c.Arguments, Streams::Apart);
        EXPECT_EQ(outcome.Status, c.Exit) << outcome.Error;
        // Only the first line is fixed here; more text may follow it on standard error.
        EXPECT_EQ(FirstLine(outcome.Error), c.FirstLine);
    }
    // Checked once after the loop, because a.dat is named only by the three cases with a refused
    // --version of write-info, and the device folder only by the handover with a refused version.
    // Either one existing means that work began before all arguments were read.
    EXPECT_FALSE(fs::exists(folder.File("a.dat"))) << "a refused version writes nothing";
    EXPECT_FALSE(fs::exists(folder.File("device"))) << "nor is anything handed over";
}

TEST(CommandLine, HelpNamesTheExitStatusesEverywhere) {
    // One call for each depth: the program, a command, and a command within a command. Help that
    // was asked for is a success, so it goes to standard output with status 0.
    for (const char* arguments : {"--help", "run --help", "records check --help"}) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = RunViewer(arguments, Streams::Apart);
        EXPECT_EQ(outcome.Status, 0);
        EXPECT_THAT(outcome.Output,
                    HasSubstr("Exit status: 0 success; 1 the run's expectations failed, or a checked file is bad; 2 usage"));
    }
}

// Every JSON result is one object on one line that begins the same way, failures before the run
// included.
TEST(CommandLine, JsonResultsShareOneForm) {
    TempFolder folder;
    // Neither out nor deeper exists yet, so writing the record has to create both levels.
    const std::string info = folder.File("out/deeper/save.dat");
    // An assertion, since later cases and the version check at the end read this file.
    ASSERT_EQ(RunViewer("records write-info --name a --version 7 " + info, Streams::Apart).Status, 0)
        << "the missing folder is made";
    // The package comes from the build tree, so it has to be built before this test runs.
    const std::string package = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets/android/orvantoexample";
    struct Case {
        std::string Arguments;
        int Exit;
        std::string Command;
        bool Ok;
    };
    // Command holds the full name, such as "records check", even when the parser refuses the
    // arguments. The JSON form must also be recognised wherever the option stands, before or after
    // the bad argument, and in its long form --output json.
    const Case cases[] = {
        {"records show --json " + info, 0, "records show", true},
        {"records check --json " + info, 0, "records check", true},
        {"records check --json " + folder.File("none"), 2, "records check", false},
        {"package inspect --json " + package, 0, "package inspect", true},
        {"run --json --scenario none --frames 5", 0, "run", true},
        {"run --json --clock 2026-13-01T00:00", 2, "run", false},
        {"run --json --scenario " + folder.File("none"), 2, "run", false},
        // Arguments the parser itself refuses, before any command runs.
        {"run --platform xx --json", 2, "run", false},
        {"run --output json --bogus", 2, "run", false},
        {"run --frame-time 0 --json", 2, "run", false},
        {"records show --json", 2, "records show", false},
        {"records check --json a b", 2, "records check", false},
        {"package inspect --json", 2, "package inspect", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        const Outcome outcome = RunViewer(c.Arguments, Streams::Apart);
        EXPECT_EQ(outcome.Status, c.Exit) << outcome.Error;
        // The first line break must be the last character, which rules out a second line as well
        // as a missing final break.
        ASSERT_EQ(outcome.Output.find('\n'), outcome.Output.size() - 1) << "one line: " << outcome.Output;
        // The ordered variant keeps the keys as they were written. The plain json type sorts them
        // by name and would put "error" before "ok", so the order could not be checked.
        const auto result = nlohmann::ordered_json::parse(outcome.Output);
        // The iterator walks the first three keys in turn; each ++key below moves it on by one, so
        // these checks must stay in this order.
        auto key = result.begin();
        ASSERT_EQ(key.key(), "command");
        EXPECT_EQ(*key, c.Command);
        EXPECT_EQ((++key).key(), "ok");
        EXPECT_EQ(result["ok"], c.Ok);
        EXPECT_EQ((++key).key(), "error");
        // On failure the JSON error equals the first line of standard error without the program
        // prefix. Cutting after the first ": " turns "orvanto-viewer run: --clock ..." into
        // "--clock ...", and works equally for the shorter prefix "orvanto-viewer: ".
        if (c.Ok)
            EXPECT_TRUE(result["error"].is_null());
        else
            EXPECT_EQ(result["error"].get<std::string>(), FirstLine(outcome.Error.substr(outcome.Error.find(": ") + 2)))
                << "the same line";
    }
    // Here the fields are looked up by name, so the sorted json type is enough. The 7 is the
    // version given to write-info above, read back from the file.
    const auto shown = nlohmann::json::parse(RunViewer("records show --json " + info, Streams::Apart).Output);
    EXPECT_EQ(shown["record"]["AssetVersion"], 7);
    const auto inspected = nlohmann::json::parse(RunViewer("package inspect --json " + package, Streams::Apart).Output);
    EXPECT_EQ(inspected["package"], "orvantoexample");
    EXPECT_TRUE(inspected["problems"].empty());
    const auto plain = nlohmann::json::parse(RunViewer("run --json --scenario none --frames 5", Streams::Apart).Output);
    EXPECT_EQ(plain["scenario"], "none");
    // Null is a third answer beside true and false: the run succeeded, but there was no
    // expectation to pass or fail.
    EXPECT_TRUE(plain["passed"].is_null()) << "nothing was checked";
}

TEST(CommandLine, ARunWithoutScenarioSaysWhatItDid) {
    const Outcome outcome = RunViewer("run --scenario none --frames 30", Streams::Apart);
    // The output below holds a line marked as an error, yet the status is 0, because without a
    // scenario no expectation can fail.
    EXPECT_EQ(outcome.Status, 0) << outcome.Error;
    // The line breaks on both sides make sure that this is a line of its own.
    EXPECT_THAT(outcome.Output, HasSubstr("\nNo scenario: nothing handed over, 30 frames.\n"));
    EXPECT_THAT(outcome.Output, HasSubstr("OpenedFromOrvantoApp (error): \"Orvanto AR\""));
    EXPECT_THAT(outcome.Output, HasSubstr("result: ran 30 frames with nothing handed over (no scenario, nothing checked)"));
    // Looks through the whole output, so no other line may claim a pass either.
    EXPECT_THAT(outcome.Output, Not(HasSubstr("passed")));
}

// A file a command would write only at its end is refused before it starts, with the reason:
// no journey is run for a report that cannot be written.
TEST(CommandLine, AnOutputThatCannotBeWrittenIsRefusedBeforeTheWork) {
    TempFolder folder;
    const std::string file = folder.Write("file", "x").string();
    const std::string dir = folder.Path().string();
    struct Case {
        std::string Arguments;
        std::string Error; // the whole of standard error
    };
    // Two kinds of unusable output path, for both commands: one whose parent is a regular file, so
    // that no folder can be made there, and one that is itself a folder.
    const Case cases[] = {
        {"run --report " + file + "/r.html",
         "orvanto-viewer run: --report " + file + "/r.html: " + file + ": cannot create the folder: Not a directory\n"},
        {"run --report " + dir, "orvanto-viewer run: --report " + dir + ": is a directory, not a file\n"},
        {"view --record " + file + "/s.json",
         "orvanto-viewer view: --record " + file + "/s.json: " + file + ": cannot create the folder: Not a directory\n"},
        {"view --screenshot " + dir, "orvanto-viewer view: --screenshot " + dir + ": is a directory, not a file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        const Outcome outcome = RunViewer(c.Arguments, Streams::Apart);
        EXPECT_EQ(outcome.Status, 2);
        // The whole stream is compared, unlike the first-line checks above, so any extra line
        // fails the case.
        EXPECT_EQ(outcome.Error, c.Error);
        EXPECT_EQ(outcome.Output, "") << "nothing ran";
    }
    const Outcome json = RunViewer("run --json --report " + dir, Streams::Apart);
    // Compared as raw text, which also fixes the key order and the absence of spaces. The message
    // lacks the program prefix that standard error has.
    EXPECT_EQ(json.Output, "{\"command\":\"run\",\"ok\":false,\"error\":\"--report " + dir + ": is a directory, not a file\"}\n");
    // The regular file standing where a folder was needed must be neither replaced nor emptied.
    EXPECT_EQ(folder.Read("file"), "x");
}

// SIGINT and SIGTERM end a run between frames: what was printed is in the file, the temporary
// device root is gone, and the status says which signal.
TEST(CommandLine, ASignalEndsARunCleanly) {
    // Each signal gets its own folder and its own process, so nothing of the first run can satisfy
    // the checks of the second.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempFolder folder;
        const std::string out = folder.File("out");
        // The test starts the process itself because it needs the process id while the run is
        // still going; RunViewer gives back an outcome only with the exit status.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard output goes to a file, which can be read while the run goes on and after it has
        // ended. Standard error is discarded.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // argv needs pointers to writable characters, so the arguments live in named strings that
        // outlast the spawn. 1000000 is the largest frame count accepted, which keeps the run from
        // ending by itself before the signal.
        std::string a0 = TestSupport::ViewerProgram(), a1 = "run", a2 = "--scenario", a3 = "none", a4 = "--frames",
                    a5 = "1000000";
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
        pid_t pid = 0;
        // posix_spawn returns the error number itself, with 0 for success, and takes the path as
        // given, without a search through PATH.
        ASSERT_EQ(posix_spawn(&pid, a0.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        // The first line names the device root; it is written at once, line by line.
        std::string root;
        // Polls up to 1000 times with 10 ms between tries, about ten seconds in all, and stops as
        // soon as the root is known.
        for (int i = 0; i < 1000 && root.empty(); ++i) {
            const std::string text = folder.Read("out");
            const std::string marker = "device at ";
            // The file may be read in the middle of a write, so the root is taken only once the
            // text after it has arrived too. From "device at /x/y, AR environment" this cuts out
            // /x/y; with the end still missing, the loop tries again.
            if (const auto at = text.find(marker);
                at != std::string::npos && text.find(", AR environment", at) != std::string::npos)
                root = text.substr(at + marker.size(), text.find(", AR environment", at) - at - marker.size());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(root.empty()) << folder.Read("out");
        // The root is printed at the start; the pause gives the run time to reach its frames, so
        // that the signal meets it at work.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(kill(pid, signal), 0);
        int status = 0;
        // Waits for the end of the process, so that the folder and the output are checked only
        // after its clean-up, and collects its status.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // True only for a process that exited by itself. The default action of either signal would
        // kill it, and no exit status could be read.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        // The shell's convention for signals: SIGINT is 2 and gives 130, SIGTERM is 15 and gives
        // 143.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_FALSE(fs::exists(root)) << root;
        // The result must reach the file although the run was cut short, which shows that the
        // output is still written out on this path.
        EXPECT_THAT(folder.Read("out"), HasSubstr("result: interrupted\n  device root: temporary, removed"));
    }
}

} // namespace
