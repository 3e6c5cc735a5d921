/*
 * Reads, replaces, deletes and lists whole files through POSIX calls and the standard file system
 * library. A replacement is written to a temporary file in the target's folder, flushed, closed
 * and renamed over the target, in that order, so the path leads to the complete old or the
 * complete new content. Fd closes descriptors when an exception leaves a function, and Fail turns
 * an error number into a std::system_error that names the path.
 */
#include "storage/record_files.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RecordFiles {

namespace {

// The default argument reads errno at the call, before the message is joined. A caller that cleans
// up first must save errno and pass it in.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error = errno) {
    throw std::system_error(error, std::generic_category(), what + " '" + path + "'");
}

// Sole owner of a descriptor. Release leaves -1 behind so that the destructor does not close the
// number again, when another thread may already have been given it.
class Fd {
public:
    explicit Fd(int fd) : m_Fd(fd) {}
    ~Fd() {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_Fd; }
    int Release() { return std::exchange(m_Fd, -1); }

private:
    int m_Fd;
};

} // namespace

// Follows symbolic links. Folders give false, and so does any failure of stat, such as a missing
// permission.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) Fail("cannot open", path);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) Fail("cannot read", path);
    // A folder can be opened for reading, so the type is checked on the open descriptor.
    if (!S_ISREG(st.st_mode)) Fail("not a regular file:", path, EISDIR);
    std::vector<std::uint8_t> bytes;
    // The size is only a hint: the loop reads until read returns 0, so a file that grows or
    // shrinks meanwhile is still handled.
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        auto n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot read", path);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

void ReplaceAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // The same folder is used because rename cannot cross file systems. The process id and the
    // counter keep concurrent saves from sharing a name.
    auto temporary = (folder / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                std::to_string(counter++)))
                         .string();

    mode_t mode = 0644;
    struct stat st {};
    // An existing file hands its permission bits on to its replacement; a new one gets 0644.
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) Fail("not a regular file:", path, EISDIR);
        mode = st.st_mode & 07777;
    }

    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.Get() < 0) Fail("cannot create", path);
    auto failAndClean = [&](const char* what) {
        // Saved first, since close and unlink may change errno.
        int error = errno;
        ::close(fd.Release());
        ::unlink(temporary.c_str());
        Fail(what, path, error);
    };
    // The umask cuts down the mode given to open: with 077, 0644 would become 0600. This sets the
    // exact bits.
    if (::fchmod(fd.Get(), mode) != 0) failAndClean("cannot set the permissions of");
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A single call may take only part of the data, so the loop continues from what was
        // accepted.
        auto n = ::write(fd.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            failAndClean("cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (::fsync(fd.Get()) != 0) failAndClean("cannot flush");
    if (::close(fd.Release()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        Fail("cannot write", path, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        Fail("cannot replace", path, error);
    }
    // The rename is durable only once the folder is flushed; a failure here leaves the new file in
    // place, so it is not reported as a failed save.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
}

void Remove(const std::string& path) {
    // A file that does not exist is an error here too.
    if (::unlink(path.c_str()) != 0) Fail("cannot delete", path);
}

std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) throw std::system_error(error, "cannot list '" + folder + "'");
    for (const auto& entry : it) {
        // An entry whose type cannot be read counts as not regular and is left out. The order of
        // the result is unspecified.
        std::error_code typeError;
        if (entry.is_regular_file(typeError)) files.push_back(entry.path().string());
    }
    return files;
}

} // namespace RecordFiles
