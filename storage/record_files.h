#pragma once

// The file steps of the record storage, under the names the storage code uses. They are the
// platform's crash-safe file operations (platform/fs/files.h, which documents them); nothing in
// storage or content touches the operating system itself.

#include "platform/fs/files.h"

namespace RecordFiles {

using Platform::Fs::Exists;
using Platform::Fs::k_LanguageTableCap;
using Platform::Fs::k_PackageCap;
using Platform::Fs::k_RecordFileCap;
using Platform::Fs::ListFiles;
using Platform::Fs::ReadAll;
using Platform::Fs::Remove;
using Platform::Fs::ReplaceAtomically;

} // namespace RecordFiles
