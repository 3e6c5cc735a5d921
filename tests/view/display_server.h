#pragma once

// A virtual display (Xvfb) of a test's own, on a number the server picks itself (no race with
// other tests for a free one), ready only once a client has connected to it: the number a server
// reports comes before it takes every client on a busy machine. Which wait ran out, and the
// server's own log, are in Problem().

#include "tests/view/child_process.h"
#include "tests/view/wait_until.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace ViewTests {

// Whether a client can open `display` now (Xlib, kept out of this header: its macros clash with
// those of the test framework).
bool ClientConnects(const std::string& display);

class DisplayServer {
public:
    static bool Installed() { return std::system("command -v Xvfb > /dev/null 2>&1") == 0; }

    // Starts Xvfb with its log in `folder`/xvfb.log and waits until it is ready.
    explicit DisplayServer(const std::filesystem::path& folder, double seconds = 60.0) : m_Log(folder / "xvfb.log") {
        int fds[2];
        if (::pipe(fds) != 0) {
            m_Problem = "no pipe for the display number";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end goes first: it may be descriptor 3 itself.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        if (fds[1] != 3) posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, m_Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string a0 = "Xvfb", a1 = "-displayfd", a2 = "3", a3 = "-screen", a4 = "0", a5 = "1280x1024x24", a6 = "-nolisten",
                    a7 = "tcp";
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), a6.data(), a7.data(), nullptr};
        const int spawned = posix_spawnp(&m_Child.Pid, "Xvfb", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            m_Child.Pid = 0;
            m_Problem = "Xvfb cannot be started";
            return;
        }
        std::string number;
        auto problem = WaitUntil("the display server's number", seconds, [&](std::string& why) {
            pollfd p{fds[0], POLLIN, 0};
            char c = 0;
            // The number, then a newline; an end of the pipe before it is a server that has gone.
            while (::poll(&p, 1, 0) > 0 && ::read(fds[0], &c, 1) == 1) {
                if (c == '\n') return !number.empty();
                number += c;
            }
            if (!m_Child.Running()) why = "Xvfb ended" + m_Child.Ended();
            return false;
        });
        ::close(fds[0]);
        if (!problem) {
            m_Name = ":" + number;
            problem = WaitUntil("a client's connection to display " + m_Name, seconds, [&](std::string& why) {
                if (ClientConnects(m_Name)) return true;
                if (!m_Child.Running()) why = "Xvfb ended" + m_Child.Ended();
                return false;
            });
        }
        if (problem) m_Problem = *problem + "; Xvfb's log: " + Log();
    }
    ~DisplayServer() { Stop(); }
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    // Empty when the display is ready.
    const std::string& Problem() const { return m_Problem; }
    // ":N", for DISPLAY.
    const std::string& Name() const { return m_Name; }

    // Ends the server (the display is lost for every client) and waits for it.
    void Stop() {
        if (m_Child.Pid <= 0) return;
        ::kill(m_Child.Pid, SIGTERM);
        int status = 0;
        ::waitpid(m_Child.Pid, &status, 0);
        m_Child.Pid = 0;
    }

private:
    std::string Log() const {
        std::ifstream in(m_Log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str().empty() ? "(empty)" : text.str();
    }

    std::filesystem::path m_Log;
    ChildProcess m_Child;
    std::string m_Name;
    std::string m_Problem;
};

} // namespace ViewTests
