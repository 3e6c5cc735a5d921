#pragma once

// The viewer program started on a display, its standard output and error in files of the test's
// folder, so that a test can watch what it prints while it runs, signal it and wait for its end.

#include "tests/view/child_process.h"
#include "tests/view/wait_until.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace ViewTests {

class ViewerProcess {
public:
    // `arguments` follow the program's name; `display` is the DISPLAY it runs on.
    ViewerProcess(const std::filesystem::path& folder, const std::string& display, std::vector<std::string> arguments)
        : m_Out(folder / "viewer.out"), m_Err(folder / "viewer.err") {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) env.emplace_back(*e);
        env.push_back("DISPLAY=" + display);
        arguments.insert(arguments.begin(), Program());
        std::vector<char*> argv, envp;
        for (auto& a : arguments) argv.push_back(a.data());
        for (auto& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_Child.Pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_Child.Pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ViewerProcess() {
        if (m_Child.Pid > 0) {
            ::kill(m_Child.Pid, SIGKILL);
            ::waitpid(m_Child.Pid, nullptr, 0);
        }
    }
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    static std::string Program() { return std::string(ORVANTO_BINARY_DIR) + "/app/orvanto-viewer"; }

    bool Started() const { return m_Child.Pid > 0 || m_Child.Status >= 0; }
    std::string Out() const { return Read(m_Out); }
    std::string Err() const { return Read(m_Err); }

    // Waits until the program is still running and `ready` holds; what ran out otherwise.
    std::optional<std::string> WaitWhileRunning(const std::string& what, double seconds, const std::function<bool()>& ready) {
        return WaitUntil(what, seconds, [&](std::string& why) {
            if (ready()) return true;
            if (!m_Child.Running()) why = "the viewer ended" + m_Child.Ended() + "; its standard error: " + Err();
            return false;
        });
    }

    void Signal(int signal) const {
        if (m_Child.Pid > 0) ::kill(m_Child.Pid, signal);
    }

    // The exit status once the program has ended by itself (-1 when a signal ended it), or what ran out.
    std::optional<std::string> WaitForExit(double seconds, int& status) {
        auto problem = WaitUntil("the viewer's end", seconds, [&](std::string&) { return !m_Child.Running(); });
        if (!problem) status = WIFEXITED(m_Child.Status) ? WEXITSTATUS(m_Child.Status) : -1;
        return problem;
    }

private:
    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path m_Out, m_Err;
    ChildProcess m_Child;
};

} // namespace ViewTests
