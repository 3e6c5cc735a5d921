// `orvanto-viewer test PATH...`: every scenario under the paths, each on the platforms it names
// (all three when it names none), as separate runs of this program in parallel, with a progress
// line, a table at the end, JUnit XML for CI servers and an index of the runs' reports.
// `--shard K/N` runs every N-th case from the K-th, so a CI matrix spreads a suite over machines.
#include "app/arguments.h"
#include "app/command.h"

#include "app/report/run_report.h"
#include "app/suite/junit_report.h"
#include "app/suite/suite_cases.h"
#include "app/suite/suite_index.h"
#include "app/suite/suite_runner.h"
#include "platform/fs/files.h"

#include <fmt/format.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace OrvantoApp {
namespace {

namespace fs = std::filesystem;

// Filled in by the command line parser, which is bound straight to these fields; the initial
// values are the defaults when an option is not given.
struct TestOptions {
    std::vector<std::string> Paths;
    // hardware_concurrency() may return 0 when the number is not known, so the default is raised
    // to at least one run.
    int Jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::string Junit;
    std::string Report;
    std::string Shard;
    double Timeout = 600.0;
    float SnapshotScale = 0.3f;
    bool Json = false;
};

// volatile sig_atomic_t is a type a signal handler may write. It holds the number of the last
// signal, 0 for none; RunTests clears it, lets the runner poll it and derives the exit code from
// it.
volatile std::sig_atomic_t g_Signal = 0;
extern "C" void OnTestSignal(int signal) { g_Signal = signal; }

// Standard output is flushed first, so that earlier lines keep their place before the message when
// both streams go to one log. Returns the exit code, so callers can `return Fail(...)`.
int Fail(bool json, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "orvanto-viewer test: %s\n", message.c_str());
    if (json) PrintJson(JsonResult("test", false, message));
    return k_ExitUsage;
}

std::string UtcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return text;
}

// Both ways to fail, the folder and the write itself, leave as a std::runtime_error, which
// RunTests turns into a Fail.
void WriteWhole(const std::string& file, const std::string& text) {
    if (auto problem = MakeOutputFolder(file)) throw std::runtime_error(*problem);
    try {
        Platform::Fs::ReplaceAtomically(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    } catch (const std::exception& e) {
        throw std::runtime_error(file + ": cannot be written: " + e.what());
    }
}

// The first pass finds the widest scenario name, never less than the 8 letters of the heading. The
// time column is 8 wide in both formats: 6 for the number and 2 for " s".
std::string Table(const std::vector<SuiteCaseResult>& results) {
    std::size_t width = 8;
    for (const auto& r : results) width = std::max(width, r.Case.Display.size());
    std::string t =
        fmt::format("{:<11} {:<8} {:>8}  {:<{}}  {}\n", "result", "platform", "time", "scenario", width, "what failed");
    for (const auto& r : results)
        t += fmt::format("{:<11} {:<8} {:>6.2f} s  {:<{}}  {}\n", SuiteCaseResult::Name(r.Result),
                         r.Case.Platform.empty() ? "-" : r.Case.Platform, r.Seconds, r.Case.Display, width, r.Message);
    return t;
}

// Works in a fixed order: the options are checked, the cases run, the files written, the verdict
// printed. Each early return before RunSuite leaves no run started and the signal handlers
// untouched.
int RunTests(const TestOptions& o) {
    std::optional<Shard> shard = Shard{};
    if (!o.Shard.empty()) {
        std::string error;
        shard = ParseShard(o.Shard, error);
        if (!shard) return Fail(o.Json, error);
    }
    std::vector<SuiteCase> all;
    try {
        all = ExpandCases(FindScenarioFiles(o.Paths));
    } catch (const SuiteError& e) {
        return Fail(o.Json, e.what());
    }
    // The full list stays beside the slice because its size is printed with the shard.
    const std::vector<SuiteCase> cases = SelectShard(all, *shard);

    SuiteRunOptions run;
    std::error_code ec;
    // The Linux link to the running executable. It gives a full path even when the program was
    // started by a relative name or found through PATH.
    run.Program = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) return Fail(o.Json, "cannot find this program's own file: " + ec.message());
    run.Jobs = o.Jobs;
    run.TimeoutSeconds = o.Timeout;
    run.SnapshotScale = o.SnapshotScale;
    if (!o.Report.empty()) {
        fs::create_directories(o.Report, ec);
        // create_directories gives no error for a folder that already exists, so a report folder
        // can be used again.
        if (ec || !fs::is_directory(o.Report, ec)) return Fail(o.Json, o.Report + ": cannot make the report folder");
        run.ReportFolder = o.Report;
    }
    // Checked before the runs, so that a suite's results are not lost to a folder that cannot take them.
    if (!o.Junit.empty()) {
        if (auto problem = MakeOutputFolder(o.Junit)) return Fail(o.Json, *problem);
        if (fs::is_directory(o.Junit, ec)) return Fail(o.Json, o.Junit + ": is a folder, not a file");
    }

    // With --shard 2/4 and 10 cases this is " (shard 2/4 of 10 cases)"; the total is the count
    // before slicing. It is empty for a single shard, so 1/1 prints nothing extra.
    const std::string slice =
        shard->Count > 1 ? fmt::format(" (shard {}/{} of {} cases)", shard->Index, shard->Count, all.size()) : std::string();
    // Redrawing a line makes sense on a terminal only; a redirected stderr gets one plain line per
    // finished case instead.
    const bool live = !o.Json && ::isatty(STDERR_FILENO);
    if (!o.Json) std::printf("Running %zu cases%s, %d at a time\n", cases.size(), slice.c_str(), std::max(1, o.Jobs));
    std::size_t failedSoFar = 0;
    // Captures this function's locals by reference, so the callback must not be called after
    // RunTests returns.
    run.Progress = [&](const SuiteCaseResult& done, std::size_t finished, const std::vector<const SuiteCase*>& running) {
        if (!done.Passed()) ++failedSoFar;
        if (o.Json) return;
        if (live) {
            const std::string counts = fmt::format("[{}/{}] {} failed", finished, cases.size(), failedSoFar);
            std::string names;
            for (const SuiteCase* c : running) names += (names.empty() ? "" : ", ") + c->Name();
            std::string line = counts + (names.empty() ? "" : "; running " + names);
            // 147 bytes and three dots make 150. The limit matters because \r and \033[K clear
            // only the terminal row the cursor is on, not earlier rows of a wrapped line.
            if (line.size() > 150) line = line.substr(0, 147) + "...";
            // The case that ended stays on its own line when it failed; the progress line is redrawn.
            if (!done.Passed())
                std::fprintf(stderr, "\r\033[K%s %s: %s\n", SuiteCaseResult::Name(done.Result), done.Case.Name().c_str(),
                             done.Message.c_str());
            std::fprintf(stderr, "\r\033[K%s", line.c_str());
        } else {
            std::fprintf(stderr, "[%zu/%zu] %-6s %s %.2f s%s%s\n", finished, cases.size(), SuiteCaseResult::Name(done.Result),
                         done.Case.Name().c_str(), done.Seconds, done.Passed() ? "" : ": ", done.Message.c_str());
        }
    };
    // Cleared before the handlers go in; done afterwards, it could wipe out a signal that had just
    // arrived.
    g_Signal = 0;
    run.Interrupted = [] { return g_Signal != 0; };

    struct sigaction action {
    }, oldInt{}, oldTerm{};
    // The flags stay zero from the initializer, so SA_RESTART is off and a blocking system call
    // can return early with EINTR when a signal comes.
    action.sa_handler = OnTestSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    // The steady clock does not jump when the system time is changed, so the duration holds.
    const auto start = std::chrono::steady_clock::now();
    std::vector<SuiteCaseResult> results;
    try {
        results = RunSuite(cases, run);
    } catch (const SuiteError& e) {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        return Fail(o.Json, e.what());
    }
    // From here on Ctrl+C has its former effect again, while the reports are written.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The last progress line has no newline; it is erased so that the table starts on a clean row.
    if (live) std::fprintf(stderr, "\r\033[K");

    std::size_t passed = 0;
    for (const auto& r : results) passed += r.Passed() ? 1 : 0;
    // Rebuilds the command for the headings of both reports, such as "orvanto-viewer test a b
    // --shard 2/4".
    const std::string title = "orvanto-viewer test " + [&] {
        std::string paths;
        for (const auto& p : o.Paths) paths += (paths.empty() ? "" : " ") + p;
        return paths;
    }() + (shard->Count > 1 ? fmt::format(" --shard {}/{}", shard->Index, shard->Count) : std::string());
    try {
        // Comes before the verdict, so the files are also written when cases failed or a signal
        // ended the suite.
        if (!o.Junit.empty()) WriteWhole(o.Junit, JUnitXml(results, title, seconds, UtcTimestamp()));
        if (!o.Report.empty()) WriteWhole((fs::path(o.Report) / "index.html").string(), SuiteIndexHtml(results, title, seconds));
    } catch (const std::exception& e) {
        return Fail(o.Json, e.what());
    }

    // A signal makes the suite fail even when every result that came back passed.
    const bool ok = passed == results.size() && !g_Signal;
    if (o.Json) {
        auto out = JsonResult("test", ok, ok ? std::string() : g_Signal ? "interrupted" : "some cases failed");
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        // The report path is joined to the report folder; a run without a report gets null rather
        // than an empty string. The ordered type keeps the keys as listed here.
        for (const auto& r : results)
            list.push_back({{"scenario", r.Case.Display},
                            {"platform", r.Case.Platform},
                            {"result", SuiteCaseResult::Name(r.Result)},
                            {"seconds", r.Seconds},
                            {"message", r.Message},
                            {"report", r.Report.empty() ? nlohmann::ordered_json(nullptr)
                                                        : nlohmann::ordered_json((fs::path(o.Report) / r.Report).string())}});
        out["cases"] = list;
        out["passed"] = passed;
        out["failed"] = results.size() - passed;
        out["seconds"] = seconds;
        PrintJson(out);
    } else {
        std::printf("\n%s", Table(results).c_str());
        std::printf("%zu of %zu passed%s in %.1f s\n", passed, results.size(), slice.c_str(), seconds);
        if (!o.Junit.empty()) std::printf("JUnit: %s\n", o.Junit.c_str());
        if (!o.Report.empty()) std::printf("Reports: %s\n", (fs::path(o.Report) / "index.html").string().c_str());
    }
    std::fflush(stdout);
    // Takes precedence over the pass or fail code and follows the shell's convention: SIGINT (2)
    // gives 130, SIGTERM (15) gives 143.
    if (g_Signal) {
        std::fprintf(stderr, "orvanto-viewer test: interrupted by %s\n", g_Signal == SIGINT ? "SIGINT" : "SIGTERM");
        return 128 + g_Signal;
    }
    return ok ? k_ExitSuccess : k_ExitFailed;
}

// This lambda returns before the command line is parsed, so the options live in a shared_ptr: the
// parser writes through references to them, and the callback's copy keeps them alive.
const Registrar k_Test{
    "test", [](CLI::App& app, CommandContext& context) {
        auto options = std::make_shared<TestOptions>();
        CLI::App* test =
            app.add_subcommand("test", "Run every *.scenario.json under the paths, each on the platforms it names, in parallel");
        test->add_option("paths", options->Paths, "Scenario files and folders to search")->required();
        test->add_option("--jobs,-j", options->Jobs, "Runs at a time (default: the number of processors)")
            ->check(CLI::Range(1, 256));
        test->add_option("--junit", options->Junit, "Write the results as JUnit XML, as CI servers read it");
        test->add_option("--report", options->Report, "Folder for each run's HTML report and an index page linking them");
        test->add_option("--snapshot-scale", options->SnapshotScale, "Size of the reports' pictures against the device's screen")
            ->check(CLI::Range(0.05f, 1.0f))
            ->capture_default_str();
        test->add_option("--shard", options->Shard,
                         "Run only slice K of N (K/N, from 1): every N-th case, starting with the K-th");
        test->add_option("--timeout", options->Timeout, "Seconds a run may take before it is stopped")
            ->check(CLI::Range(1.0, 86400.0))
            ->capture_default_str();
        test->add_flag("--json", options->Json, "The results as one JSON object on one line");
        // The callback returns nothing, so the exit code goes out through the context, which is
        // held by reference and must outlive parsing. Exceptions become exit codes here instead of
        // passing through the parser.
        test->callback([options, &context] {
            try {
                context.ExitCode = RunTests(*options);
            } catch (const std::exception& e) {
                context.ExitCode = Fail(options->Json, e.what());
            }
        });
    }};

} // namespace
} // namespace OrvantoApp
