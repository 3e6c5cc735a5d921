#include "platform/fs/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <signal.h>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Fs {

namespace {

// The default argument reads errno at the call, so call this right after the failing system call.
// Pass a code where no system call set one.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error = errno) {
    throw std::system_error(error, std::generic_category(), what + " '" + path + "'");
}

// Sole owner of a descriptor. Copies are barred because a second close could hit a number the
// system has since given to another file.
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

// Unlinks the temporary file unless the replacement went through.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : m_Path(std::move(path)) {}
    ~TemporaryFile() {
        if (!m_Path.empty()) ::unlink(m_Path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& Path() const { return m_Path; }
    void Keep() { m_Path.clear(); }

private:
    std::string m_Path;
};

// The file a write to `path` would reach: symbolic links are followed to their final target,
// which need not exist yet (a dangling link creates its target, as open(O_CREAT) would).
std::filesystem::path ResolveLinks(const std::string& path) {
    std::filesystem::path current(path);
    // The limit ends cycles of links, which would otherwise be followed forever.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        // A path that cannot be examined is returned as it stands, since the target may not exist
        // yet.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // Some file systems report size 0 for a link, hence the fallback. readlink adds no
        // terminator, so the text is cut to the returned length below.
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const auto n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0) Fail("cannot read the link", path);
        link.resize(static_cast<std::size_t>(n));
        std::filesystem::path next(link);
        // A relative link counts from the folder that holds it: /a/b pointing to c leads to /a/c.
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    Fail("cannot follow the links of", path, ELOOP);
}

bool ProcessRuns(long pid) {
    // For kill, zero and negative numbers address process groups rather than one process.
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
    // belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The widest process id and counter a temporary name carries ("-" and up to 20 digits each).
constexpr std::size_t k_NumbersRoom = 2 * 20 + 1;

// "." + the target's name + ".tmp-", with the name cut short (at a character boundary of UTF-8)
// where the whole temporary name would not fit in NAME_MAX: a target name of any allowed length
// can be saved. Two long names that share their start share the stem, which is harmless: the
// process id and counter keep live temporaries apart, and only a dead process's are removed.
std::string TemporaryStem(const std::string& fileName) {
    static constexpr std::string_view k_Dot = ".", k_Mark = ".tmp-";
    const std::size_t room = NAME_MAX - k_Dot.size() - k_Mark.size() - k_NumbersRoom;
    std::size_t keep = std::min(fileName.size(), room);
    while (keep > 0 && keep < fileName.size() && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80) --keep;
    return std::string(k_Dot) + fileName.substr(0, keep) + std::string(k_Mark);
}

// Temporary files of this target whose process is gone can only be leftovers of a crash. Those of
// running processes are left alone: one of them may be saving right now.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& fileName) {
    const std::string prefix = TemporaryStem(fileName);
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string rest = name.substr(prefix.size());
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        if (end == rest.c_str() || *end != '-' || ProcessRuns(pid)) continue;
        std::error_code typeError;
        if (entry.is_symlink(typeError) || !entry.is_regular_file(typeError)) continue;
        ::unlink(entry.path().c_str());
    }
}

} // namespace

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileTooLarge::FileTooLarge(const std::string& path, std::uint64_t size, const SizeCap& cap)
    : FileTooLarge(path, DescribeSize(size) + (size >= 1024 ? " (" + std::to_string(size) + " bytes)" : std::string()) +
                             ", more than the " + DescribeSize(cap.Bytes) + " " + cap.Kind + " may hold") {}

FileTooLarge::FileTooLarge(const std::string& path, std::string reason)
    : std::runtime_error(path + ": " + reason), m_Reason(std::move(reason)) {}

std::string DescribeSize(std::uint64_t bytes) {
    static constexpr const char* k_Units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    int unit = 0;
    std::uint64_t whole = bytes >> 10;
    while (whole >= 1024 && unit < 5) {
        whole >>= 10;
        ++unit;
    }
    const std::uint64_t scale = std::uint64_t{1} << (10 * (unit + 1));
    if (bytes % scale == 0) return std::to_string(bytes / scale) + " " + k_Units[unit];
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / static_cast<double>(scale), k_Units[unit]);
    return text;
}

std::vector<std::uint8_t> ReadAll(const std::string& path, const SizeCap& cap) {
    // Non-blocking, so that a FIFO without a writer is refused below instead of waiting forever.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) Fail("cannot open", path);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) Fail("cannot read", path);
    if (S_ISDIR(st.st_mode)) Fail("cannot read a folder:", path, EISDIR);
    if (!S_ISREG(st.st_mode)) Fail("not a regular file:", path, EINVAL);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > cap.Bytes) throw FileTooLarge(path, size, cap);

    auto readSome = [&](std::uint8_t* into, std::size_t count) -> std::size_t {
        for (;;) {
            const auto n = ::read(fd.Get(), into, count);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) Fail("cannot read", path);
        }
    };
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n = readSome(bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    if (got == size) {
        // The file may have grown since it was measured: what follows counts against the cap too.
        std::uint8_t buffer[65536];
        while (const std::size_t n = readSome(buffer, sizeof buffer)) {
            if (bytes.size() + n > cap.Bytes) throw FileTooLarge(path, bytes.size() + n, cap);
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    }
    return bytes;
}

namespace {

// Folders whose durability was set, by their absolute spelling without a trailing '/'.
struct DurabilitySettings {
    std::mutex Mutex;
    std::vector<std::pair<std::string, bool>> Folders;
};

DurabilitySettings& Durability() {
    static DurabilitySettings settings;
    return settings;
}

std::string AbsoluteSpelling(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::string text = (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool IsInside(const std::string& path, const std::string& folder) {
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

} // namespace

void SetDurableWrites(const std::string& folder, bool durable) {
    std::string key = AbsoluteSpelling(folder);
    auto& settings = Durability();
    std::lock_guard lock(settings.Mutex);
    for (auto& [known, value] : settings.Folders) {
        if (known == key) {
            value = durable;
            return;
        }
    }
    settings.Folders.emplace_back(std::move(key), durable);
}

void ForgetDurableWrites(const std::string& folder) {
    const std::string key = AbsoluteSpelling(folder);
    auto& settings = Durability();
    std::lock_guard lock(settings.Mutex);
    std::erase_if(settings.Folders, [&](const auto& entry) { return entry.first == key; });
}

bool DurableWrites(const std::string& path) {
    const std::string absolute = AbsoluteSpelling(path);
    auto& settings = Durability();
    std::lock_guard lock(settings.Mutex);
    bool durable = true;
    std::size_t innermost = 0;
    for (const auto& [folder, value] : settings.Folders) {
        if (IsInside(absolute, folder) && folder.size() >= innermost) {
            innermost = folder.size();
            durable = value;
        }
    }
    return durable;
}

std::string TemporaryPrefix(const std::string& targetFileName, long pid) {
    return TemporaryStem(targetFileName) + std::to_string(pid) + "-";
}

void ReplaceAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target = ResolveLinks(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    mode_t mode = 0644;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) Fail("cannot replace a non-regular file", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        mode = st.st_mode & 07777;
        // The rename would replace a file we may not write; refuse as opening it would.
        Fd probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (probe.Get() < 0) Fail("cannot write", path);
    } else if (errno != ENOENT) {
        Fail("cannot write", path);
    }

    const std::string fileName = target.filename().string();
    RemoveStaleTemporaries(folder, fileName);
    TemporaryFile temporary((folder / (TemporaryPrefix(fileName, ::getpid()) + std::to_string(counter++))).string());

    Fd fd(::open(temporary.Path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.Get() < 0) {
        temporary.Keep(); // not ours: O_EXCL refused it
        Fail("cannot create", path);
    }
    if (::fchmod(fd.Get(), mode) != 0) Fail("cannot set the permissions of", path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        auto n = ::write(fd.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write", path);
        }
        written += static_cast<std::size_t>(n);
    }
    const bool durable = DurableWrites(target.string());
    if (durable && ::fsync(fd.Get()) != 0) Fail("cannot flush", path);
    if (::close(fd.Release()) != 0) Fail("cannot write", path);
    if (::rename(temporary.Path().c_str(), target.c_str()) != 0) Fail("cannot replace", path);
    temporary.Keep();
    if (!durable) return;
    // The rename is durable only once the folder is flushed; a failure here leaves the new file in
    // place, so it is not reported as a failed save.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
}

// Removes a symbolic link itself, not its target; a missing file throws.
void Remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) Fail("cannot delete", path);
}

// Lists one level, in no particular order. Links to regular files are included, and entries whose
// type cannot be read are skipped.
std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) throw std::system_error(error, "cannot list '" + folder + "'");
    for (const auto& entry : it) {
        std::error_code typeError;
        if (entry.is_regular_file(typeError)) files.push_back(entry.path().string());
    }
    return files;
}

} // namespace Platform::Fs
