#pragma once

// The few file-system steps the record storage needs, kept here so that nothing else in the
// storage and content code touches the operating system. Each throws std::system_error with the
// path and the system's reason on failure. Any thread; called on workers except Exists.

#include <cstdint>
#include <string>
#include <vector>

namespace RecordFiles {

// True when a regular file (or a link to one) exists at `path`.
bool Exists(const std::string& path);

std::vector<std::uint8_t> ReadAll(const std::string& path);

// Replaces the file at `path` by `bytes` so that a crash at any moment leaves either the old file
// or the new one: the bytes go to a fresh temporary file in the same folder, which is flushed and
// then renamed over the target, and the folder is flushed. The old file's permissions are kept.
// On failure the old file is untouched and the temporary file removed.
void ReplaceAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

void Remove(const std::string& path);

// Full paths of the files directly inside `folder` (no sub-folders), in the order the file system
// lists them.
std::vector<std::string> ListFiles(const std::string& folder);

} // namespace RecordFiles
