// Crash safety of the meeting file: a child process saves meeting records in a loop through the
// viewer's meeting record code and is killed with SIGKILL at a random moment; after every kill the
// file must hold the last record whose save completed or the one being saved, whole, and the next
// save must leave no temporary file of a dead process behind.

#include "platform/fs/files.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/record.h"
#include "tests/reliability/meeting_records.h"
#include "tests/reliability/reliability_counts.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const k_Writer = ORVANTO_MEETING_WRITER;

// A running writer with its standard output on a pipe.
class Writer {
public:
    Writer(const std::string& path, long first, long count) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string firstText = std::to_string(first), countText = std::to_string(count);
        std::vector<char*> argv{const_cast<char*>(k_Writer), const_cast<char*>(path.c_str()), firstText.data(), countText.data(),
                                nullptr};
        int rc = posix_spawn(&m_Pid, k_Writer, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_Out = fds[0];
        if (rc != 0) {
            ::close(m_Out);
            throw std::runtime_error(std::string("cannot start ") + k_Writer);
        }
    }
    ~Writer() {
        if (m_Pid > 0) Kill();
        ::close(m_Out);
    }

    pid_t Pid() const { return m_Pid; }

    // Blocks until the writer confirms its first save; false when it ended first.
    bool WaitForFirst() {
        while (m_Buffer.find('\n') == std::string::npos)
            if (!ReadSome()) return false;
        return true;
    }

    // Kills and reaps the writer (a zombie would still count as a live process for the
    // temporary-file clean-up), then reads what it had confirmed.
    int Kill() {
        ::kill(m_Pid, SIGKILL);
        return Reap();
    }
    int Reap() {
        int status = 0;
        while (::waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {}
        m_Pid = -1;
        while (ReadSome()) {}
        return status;
    }

    // The highest number confirmed, or -1.
    long LastConfirmed() const {
        long last = -1;
        std::size_t start = 0;
        for (std::size_t end; (end = m_Buffer.find('\n', start)) != std::string::npos; start = end + 1)
            last = std::stol(m_Buffer.substr(start, end - start));
        return last;
    }

private:
    bool ReadSome() {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(m_Out, chunk, sizeof chunk)) < 0 && errno == EINTR) {}
        if (n <= 0) return false;
        m_Buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    pid_t m_Pid = -1;
    int m_Out = -1;
    std::string m_Buffer;
};

// The number of the record in the file; fails the test when the file is missing, torn or holds
// anything but one of the writer's records.
long RecordInFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "the meeting file is missing";
        return -1;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        auto root = Nrbf::Read(bytes, Orvanto::XR::RecordSchema()).Root;
        if (!root) throw std::runtime_error("no root object");
        auto number = Reliability::NumberOf(Orvanto::XR::MeetingInfo::FromNrbf(*root));
        if (!number) {
            ADD_FAILURE() << "the meeting file holds a record the writer never saved";
            return -1;
        }
        return *number;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the meeting file does not decode (" << bytes.size() << " bytes): " << e.what();
        return -1;
    }
}

// Files in the folder other than the meeting file that are not temporary files of `livePid`.
std::vector<std::string> Leftovers(const std::filesystem::path& folder, long livePid) {
    const std::string own = Platform::Fs::TemporaryPrefix("meeting.info", livePid);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        if (name == "meeting.info" || (livePid > 0 && name.rfind(own, 0) == 0)) continue;
        found.push_back(name);
    }
    return found;
}

TEST(MeetingCrashTest, EveryKillLeavesTheOldRecordOrTheNewOneAndNoTemporaryFileOutlivesTheNextSave) {
    const int kills = Reliability::Count(200, 1000);
    TestSupport::TempFolder folder("orvanto-crash");
    const std::string path = folder.File("meeting.info");
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayMicros(0, 3000);

    long next = 0;   // the number the next writer starts with
    int midSave = 0; // kills that left a temporary file behind, so landed inside a save
    // On a loaded machine a writer may hardly run before its kill: the kills go on past the count
    // until one has landed inside a save, up to ten times the count.
    int kill = 0;
    for (; (kill < kills || midSave == 0) && kill < 10 * kills && !HasFailure(); ++kill) {
        Writer writer(path, next, 0);
        ASSERT_TRUE(writer.WaitForFirst()) << "the writer ended before its first save";
        // Its first save is done, so the clean-up of the temporary files of earlier writers has run.
        EXPECT_EQ(Leftovers(folder.Path(), writer.Pid()), std::vector<std::string>{}) << "after kill " << kill;
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        int status = writer.Kill();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended on its own: " << status;
        if (!Leftovers(folder.Path(), -1).empty()) ++midSave;

        long confirmed = writer.LastConfirmed();
        long stored = RecordInFile(path);
        EXPECT_TRUE(stored == confirmed || stored == confirmed + 1)
            << "kill " << kill << ": confirmed " << confirmed << ", the file holds " << stored;
        next = stored + 1;
    }

    // One last save that runs to its end clears what the last kill left.
    Writer last(path, next, 1);
    int status = last.Reap();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(RecordInFile(path), next);
    EXPECT_EQ(Leftovers(folder.Path(), -1), std::vector<std::string>{});
    std::printf("meeting crash test: %d kills, %d inside a save (a temporary file left), %ld records saved\n", kill, midSave,
                next + 1);
    // Kills that only ever land between saves would prove nothing.
    EXPECT_GT(midSave, 0);
}

} // namespace
