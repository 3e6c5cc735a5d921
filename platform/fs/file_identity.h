#pragma once

#include <string>

namespace Platform::Fs {

// The one spelling of the file that `path` names, so that every spelling of a file gives the same
// text: absolute (a relative path is taken from the current folder), with the symbolic links of
// its folders and of its last component resolved (a link to a file that does not exist yet gives
// that file, where a write through the link would create it), and without ".", ".." and doubled
// separators. The file itself need not exist. Without a current folder (it was removed), a
// relative path is only made lexically normal. Any thread; it asks the file system.
std::string IdentityPath(const std::string& path);

} // namespace Platform::Fs
