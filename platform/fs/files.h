#pragma once

// The whole-file operations the viewer's storage needs, on POSIX. Each throws std::system_error
// with the path and the system's reason on failure. Any thread; blocking, so the viewer calls
// them on workers (Exists is cheap enough for the main thread).
//
// Implemented: existence of a regular file, whole-file reading under a size cap, crash-safe
// replacement (flushed to the device or not, by folder), deletion, listing of a folder's files.
// Not implemented: streaming, locking against other processes, Windows paths.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform::Fs {

// The most a file read whole may hold, and what such a file is, for the message.
struct SizeCap {
    std::uint64_t Bytes;
    const char* Kind; // "a record file"
};

// The caps of the files the viewer reads whole: far above what such a file holds, far below what
// would strain the memory of a phone.
inline constexpr SizeCap k_RecordFileCap{std::uint64_t{1} << 20, "a record file"};
inline constexpr SizeCap k_ScenarioCap{std::uint64_t{16} << 20, "a scenario"};
inline constexpr SizeCap k_EnvironmentCap{std::uint64_t{16} << 20, "an AR environment"};
inline constexpr SizeCap k_LanguageTableCap{std::uint64_t{4} << 20, "a language table"};
inline constexpr SizeCap k_SceneFileCap{std::uint64_t{16} << 20, "a scene file"};
inline constexpr SizeCap k_PictureCap{std::uint64_t{64} << 20, "a picture"};
// Also the body limit of a request (WebRequestOptions::MaxBytes): a package's decode budget grows
// with its size, so this cap bounds what loading any package may take.
inline constexpr SizeCap k_PackageCap{std::uint64_t{1} << 30, "a content package"};
inline constexpr SizeCap k_PackageDescriptionCap{std::uint64_t{16} << 20, "a package description"};

// A file above its cap: "FILE: 3 GiB (3221225472 bytes), more than the 1 MiB a record file may
// hold".
class FileTooLarge : public std::runtime_error {
public:
    FileTooLarge(const std::string& path, std::uint64_t size, const SizeCap& cap);
    // The message without the path: "3 GiB (3221225472 bytes), more than ...".
    const std::string& Reason() const { return m_Reason; }

private:
    FileTooLarge(const std::string& path, std::string reason);
    std::string m_Reason;
};

// "1 MiB", "3 GiB", "1.5 KiB", "200 bytes".
std::string DescribeSize(std::uint64_t bytes);

// True when a regular file (or a link to one) exists at `path`.
bool Exists(const std::string& path);

// The whole file. A file larger than `cap` is refused with FileTooLarge before a byte of it is
// read (and one that grows past the cap while it is read, once it has); so is anything but a
// regular file, as std::system_error.
std::vector<std::uint8_t> ReadAll(const std::string& path, const SizeCap& cap);

// Whether ReplaceAtomically flushes what it writes to the device (the new file, then its folder)
// before it returns, so that the replacement also survives a power cut. The rename alone already
// makes it atomic for every reader and for a process killed at any moment. On everywhere by
// default; a host turns it off for a folder it makes and removes itself (a temporary device
// root), whose files nobody keeps. The setting of the innermost folder set holds for a path;
// folders are compared by their absolute spelling, links are not resolved. Any thread.
void SetDurableWrites(const std::string& folder, bool durable);
// Back to the default for `folder` (its setting is forgotten).
void ForgetDurableWrites(const std::string& folder);
bool DurableWrites(const std::string& path);

// Replaces the file at `path` by `bytes` so that a crash at any moment leaves either the old file
// or the new one: the bytes go to a fresh temporary file beside the target, which is flushed and
// then renamed over the target, and the folder is flushed (the two flushes only where writes are
// durable, see SetDurableWrites).
// - A target that exists must be a regular file that this process may open for writing; anything
//   else is refused before a byte is written, as a plain open for writing would refuse it.
// - A symbolic link is followed: its final target is replaced (the temporary file is made in the
//   target's folder) and the link stays a link.
// - The old file's permissions are kept.
// - Temporary files of the same target left by a process that no longer runs are removed first.
// On failure the old file is untouched and the temporary file removed.
void ReplaceAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The start of the names of ReplaceAtomically's temporary files for `target` made by process
// `pid`, so that tools and tests can recognise them: "." + file name + ".tmp-" + pid + "-", then a
// counter. The file name is cut short where the whole name would not fit in NAME_MAX.
std::string TemporaryPrefix(const std::string& targetFileName, long pid);

void Remove(const std::string& path);

// Full paths of the files directly inside `folder` (no sub-folders), in the order the file system
// lists them.
std::vector<std::string> ListFiles(const std::string& folder);

} // namespace Platform::Fs
