#include "platform/app/device_root_lock.h"

#include "platform/app/path.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

namespace {

// "process 1234 (orvanto-viewer run --device-root /x)".
std::string ThisProcess() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string command(std::istreambuf_iterator<char>(in), {});
    while (!command.empty() && command.back() == '\0') command.pop_back();
    for (char& c : command)
        if (c == '\0' || c == '\n') c = ' ';
    std::string text = "process " + std::to_string(::getpid());
    if (!command.empty()) text += " (" + command + ")";
    return text;
}

// What the holder wrote into the lock file. It writes right after taking the lock, so an empty
// file is given a moment before it is taken for a holder that says nothing.
std::string Holder(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (;;) {
        char buffer[4096];
        const auto n = ::pread(fd, buffer, sizeof buffer, 0);
        if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
        if (std::chrono::steady_clock::now() > deadline) return "another process";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

DeviceRootLock::DeviceRootLock(const std::string& root) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) throw std::runtime_error("the device root " + root + " cannot be created: " + ec.message());
    const std::string file = Path::Combine(root, k_FileName);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) throw std::runtime_error("the device root " + root + " cannot be locked: " + file + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        std::string message = error == EWOULDBLOCK ? "the device root " + root + " is in use by another run: " + Holder(fd)
                                                   : "the device root " + root + " cannot be locked: " + std::strerror(error);
        ::close(fd);
        if (error == EWOULDBLOCK) throw DeviceRootInUse(message);
        throw std::runtime_error(message);
    }
    const std::string holder = ThisProcess();
    // Only what names the holder; a failure to write it does not stop the run.
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, holder.data(), holder.size(), 0);
    m_Fd = fd;
}

DeviceRootLock::~DeviceRootLock() {
    // Closing the last descriptor releases the lock; the file stays (removing it would let a
    // third run lock a new file while a second still holds the old one).
    if (m_Fd >= 0) ::close(m_Fd);
}

} // namespace Platform
