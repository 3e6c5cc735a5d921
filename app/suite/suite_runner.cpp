#include "app/suite/suite_runner.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

extern char** environ;

namespace OrvantoApp {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto k_Poll = std::chrono::milliseconds(10);

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The last line that says something, without the program's prefix.
std::string LastLine(const std::string& text) {
    std::size_t end = text.find_last_not_of("\n\r ");
    if (end == std::string::npos) return {};
    const std::size_t begin = text.rfind('\n', end);
    std::string line =
        text.substr(begin == std::string::npos ? 0 : begin + 1, end + 1 - (begin == std::string::npos ? 0 : begin + 1));
    for (const char* prefix : {"orvanto-viewer run: ", "orvanto-viewer: "})
        if (line.starts_with(prefix)) line.erase(0, std::string_view(prefix).size());
    return line;
}

std::string SummaryOf(const std::string& output) {
    const std::size_t at = output.rfind("\nSummary\n");
    if (at != std::string::npos) return output.substr(at + 1);
    return output.starts_with("Summary\n") ? output : std::string();
}

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "orvanto-suite-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw SuiteError("cannot make a temporary folder in " + fs::temp_directory_path().string());
        m_Path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ec;
        fs::remove_all(m_Path, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& Path() const { return m_Path; }

private:
    fs::path m_Path;
};

struct Running {
    std::size_t Slot = 0;
    pid_t Pid = -1;
    Clock::time_point Start;
    fs::path Folder;
    bool Killed = false;  // by the timeout
    bool Stopped = false; // by an interruption
};

// Starts one run; the pid, or -1 with `error` set.
pid_t Start(const SuiteCase& c, const SuiteRunOptions& options, const fs::path& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder / "device", ec);
    if (ec) {
        error = (folder / "device").string() + ": " + ec.message();
        return -1;
    }
    std::vector<std::string> args = {options.Program, "run",      "--scenario",    c.File,
                                     "--platform",    c.Platform, "--device-root", (folder / "device").string()};
    if (!options.ReportFolder.empty()) {
        args.push_back("--report");
        args.push_back((fs::path(options.ReportFolder) / CaseReportName(c)).string());
        args.push_back("--snapshot-scale");
        args.push_back(fmt::format("{}", options.SnapshotScale));
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string out = (folder / "out").string(), err = (folder / "err").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, options.Program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = options.Program + ": cannot be started: " + std::strerror(rc);
        return -1;
    }
    return pid;
}

SuiteCaseResult Finish(const SuiteCase& c, const Running& r, int status, const SuiteRunOptions& options) {
    SuiteCaseResult result;
    result.Case = c;
    result.Seconds = std::chrono::duration<double>(Clock::now() - r.Start).count();
    result.Output = ReadWhole(r.Folder / "out");
    result.Errors = ReadWhole(r.Folder / "err");
    result.Summary = SummaryOf(result.Output);
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!options.ReportFolder.empty()) {
        std::error_code ec;
        if (fs::is_regular_file(fs::path(options.ReportFolder) / CaseReportName(c), ec)) result.Report = CaseReportName(c);
    }
    if (r.Stopped) {
        result.Result = SuiteCaseResult::Outcome::Interrupted;
        result.Message = "interrupted";
    } else if (r.Killed) {
        result.Result = SuiteCaseResult::Outcome::TimedOut;
        result.Message = fmt::format("did not end within {:g} s, stopped", options.TimeoutSeconds);
    } else if (result.ExitStatus == 0) {
        result.Result = SuiteCaseResult::Outcome::Passed;
    } else if (result.ExitStatus == 1) {
        result.Result = SuiteCaseResult::Outcome::Failed;
        // "FILE: step 4 (expectState): ..." without the file, which the case names already.
        result.Message = LastLine(result.Errors);
        const std::string prefix = c.File + ": ";
        if (result.Message.starts_with(prefix)) result.Message.erase(0, prefix.size());
    } else {
        result.Result = SuiteCaseResult::Outcome::Error;
        result.Message = LastLine(result.Errors);
        if (WIFSIGNALED(status))
            result.Message = fmt::format("ended by signal {} ({})", WTERMSIG(status), strsignal(WTERMSIG(status))) +
                             (result.Message.empty() ? "" : "; " + result.Message);
        else if (result.Message.empty())
            result.Message = fmt::format("exit status {}", result.ExitStatus);
    }
    return result;
}

} // namespace

const char* SuiteCaseResult::Name(Outcome outcome) {
    switch (outcome) {
    case Outcome::Passed: return "passed";
    case Outcome::Failed: return "FAILED";
    case Outcome::Error: return "ERROR";
    case Outcome::TimedOut: return "TIMEOUT";
    case Outcome::Interrupted: return "interrupted";
    }
    return "?";
}

std::string CaseReportName(const SuiteCase& c) {
    std::string stem = fs::path(c.File).filename().string();
    if (stem.ends_with(k_ScenarioSuffix)) stem.resize(stem.size() - std::string_view(k_ScenarioSuffix).size());
    // Only plain characters: the name goes into a file system and into the index page's links.
    for (char& ch : stem)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_') ch = '_';
    return fmt::format("{:03}-{}-{}.html", c.Index, stem, c.Platform.empty() ? "none" : c.Platform);
}

std::vector<SuiteCaseResult> RunSuite(const std::vector<SuiteCase>& cases, const SuiteRunOptions& options) {
    TemporaryFolder temporary;
    std::vector<std::optional<SuiteCaseResult>> results(cases.size());
    std::vector<Running> running;
    std::size_t next = 0, finished = 0;
    const int jobs = std::max(1, options.Jobs);
    const auto timeout = std::chrono::duration<double>(options.TimeoutSeconds);

    auto report = [&](std::size_t slot) {
        ++finished;
        if (!options.Progress) return;
        std::vector<const SuiteCase*> still;
        for (const Running& r : running) still.push_back(&cases[r.Slot]);
        options.Progress(*results[slot], finished, still);
    };
    auto settleWithoutRun = [&](std::size_t slot, SuiteCaseResult::Outcome outcome, const std::string& message) {
        SuiteCaseResult r;
        r.Case = cases[slot];
        r.Result = outcome;
        r.Message = message;
        results[slot] = std::move(r);
        report(slot);
    };

    bool stopping = false;
    while (finished < cases.size()) {
        if (!stopping && options.Interrupted && options.Interrupted()) {
            stopping = true;
            for (Running& r : running) {
                r.Stopped = true;
                ::kill(r.Pid, SIGTERM);
            }
        }
        while (!stopping && next < cases.size() && static_cast<int>(running.size()) < jobs) {
            const std::size_t slot = next++;
            const SuiteCase& c = cases[slot];
            if (!c.Problem.empty()) {
                settleWithoutRun(slot, SuiteCaseResult::Outcome::Error, c.Problem);
                continue;
            }
            Running r;
            r.Slot = slot;
            r.Folder = temporary.Path() / std::to_string(slot);
            r.Start = Clock::now();
            std::string error;
            r.Pid = Start(c, options, r.Folder, error);
            if (r.Pid < 0) {
                settleWithoutRun(slot, SuiteCaseResult::Outcome::Error, error);
                continue;
            }
            running.push_back(r);
        }
        if (stopping && running.empty()) {
            for (std::size_t slot = next; slot < cases.size(); ++slot)
                settleWithoutRun(slot, SuiteCaseResult::Outcome::Interrupted, "not run (interrupted)");
            next = cases.size();
            break;
        }
        bool reaped = false;
        for (std::size_t i = 0; i < running.size();) {
            int status = 0;
            const pid_t done = ::waitpid(running[i].Pid, &status, WNOHANG);
            if (done == running[i].Pid) {
                const Running r = running[i];
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
                results[r.Slot] = Finish(cases[r.Slot], r, status, options);
                std::error_code ec;
                fs::remove_all(r.Folder, ec);
                report(r.Slot);
                reaped = true;
                continue;
            }
            if (!running[i].Killed && Clock::now() - running[i].Start > timeout) {
                running[i].Killed = true;
                ::kill(running[i].Pid, SIGKILL);
            }
            ++i;
        }
        if (!reaped) std::this_thread::sleep_for(k_Poll);
    }
    std::vector<SuiteCaseResult> out;
    out.reserve(results.size());
    for (auto& r : results) out.push_back(std::move(*r));
    return out;
}

} // namespace OrvantoApp
