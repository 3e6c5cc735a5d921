#include "platform/process/process_start.h"

#include "platform/app/device_journal.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace Platform {

int ProcessStart::Start(std::string_view path) {
    const std::string program(path);
    int error = 0;
    pid_t pid = 0;
    if (program.empty()) {
        error = ENOENT;
    } else {
        char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
        // glibc reports a failed exec of the child here, so a missing program is an error now and
        // not a child that dies at once.
        error = program.find('/') == std::string::npos ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ)
                                                       : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    }
    if (error != 0) {
        const std::error_code code(error, std::generic_category());
        DeviceJournal::Instance().Record("ProcessStartFailed", program + " (" + code.message() + ")");
        throw std::system_error(code, program);
    }
    DeviceJournal::Instance().Record("ProcessStart", program);
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return static_cast<int>(pid);
}

} // namespace Platform
