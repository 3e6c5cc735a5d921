// The default journey as a whole process (`orvanto-viewer run`, start-up and teardown included)
// while another writer on the same disk flushes in a loop: a run on its temporary device root
// must not wait for the disk. Wall time per simulated second; fsyncs_of_the_writer shows that
// the disk was kept busy flushing while the runs went on.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Writes 256 KiB and flushes it to the device, over and over, until stopped.
class SyncingWriter {
public:
    SyncingWriter() : m_File(std::filesystem::temp_directory_path() / ("orvanto-bench-sync-" + std::to_string(::getpid()))) {
        m_Thread = std::thread([this] {
            const int fd = ::open(m_File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0) return;
            const std::vector<char> block(256 << 10, 'x');
            while (!m_Stop.load()) {
                if (::pwrite(fd, block.data(), block.size(), 0) < 0) break;
                ::fsync(fd);
                m_Syncs.fetch_add(1);
            }
            ::close(fd);
        });
    }
    ~SyncingWriter() {
        m_Stop = true;
        m_Thread.join();
        std::error_code ec;
        std::filesystem::remove(m_File, ec);
    }
    long Syncs() const { return m_Syncs.load(); }

private:
    std::filesystem::path m_File;
    std::atomic<bool> m_Stop{false};
    std::atomic<long> m_Syncs{0};
    std::thread m_Thread;
};

// Runs the program with `arguments` and gives what it printed on standard output; empty when it
// could not be started or did not exit with 0.
std::string RunProgram(const std::vector<std::string>& arguments) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buffer[65536];
        for (;;) {
            const auto n = ::read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);
    int status = 0;
    if (rc == 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

void DefaultRunBesideSyncingWriter(benchmark::State& state) {
    const std::string program = std::string(ORVANTO_BINARY_DIR) + "/app/orvanto-viewer";
    SyncingWriter writer;
    double simulated = 0;
    const long syncsBefore = writer.Syncs();
    for (auto _ : state) {
        const std::string out = RunProgram({program, "run", "--json"});
        const auto json = nlohmann::json::parse(out, nullptr, false);
        if (json.is_discarded() || !json.value("passed", false)) {
            state.SkipWithError("the default run failed or could not be started");
            return;
        }
        simulated += json.value("time", 0.0);
    }
    state.counters["fsyncs_of_the_writer"] =
        benchmark::Counter(static_cast<double>(writer.Syncs() - syncsBefore), benchmark::Counter::kAvgIterations);
    state.counters["per_simulated_second"] =
        benchmark::Counter(simulated, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DefaultRunBesideSyncingWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
