#pragma once

// The whole-file operations the viewer's storage needs, on POSIX. Each throws std::system_error
// with the path and the system's reason on failure. Any thread; blocking, so the viewer calls
// them on workers (Exists is cheap enough for the main thread).
//
// Implemented: existence of a regular file, whole-file reading, crash-safe replacement, deletion,
// listing of a folder's files.
// Not implemented: streaming, locking against other processes, Windows paths.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Fs {

// True when a regular file (or a link to one) exists at `path`.
bool Exists(const std::string& path);

std::vector<std::uint8_t> ReadAll(const std::string& path);

// Replaces the file at `path` by `bytes` so that a crash at any moment leaves either the old file
// or the new one: the bytes go to a fresh temporary file beside the target, which is flushed and
// then renamed over the target, and the folder is flushed.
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
