#pragma once

#include <stdexcept>
#include <string>

namespace Platform {

// The root is held by another run. The message names the root and the holder.
class DeviceRootInUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Keeps a device root to one run at a time: two runs on one root would write each other's
// working folder and records. The lock is an advisory lock (flock) on the file
// ".orvanto-run.lock" in the root, which names the holder (process id and command line); the
// operating system releases it when the holder ends, however it ends, so a crashed run leaves
// nothing that blocks the next. Separate locks conflict also within one process.
//
// Implemented: taking the lock at once or refusing, naming the holder; release on destruction.
// Not implemented: waiting for a root to become free; roots on file systems without flock.
class DeviceRootLock {
public:
    // Takes the root (creating the folder when missing). Throws DeviceRootInUse when another run
    // holds it, std::runtime_error when the lock file cannot be made.
    explicit DeviceRootLock(const std::string& root);
    ~DeviceRootLock();
    DeviceRootLock(const DeviceRootLock&) = delete;
    DeviceRootLock& operator=(const DeviceRootLock&) = delete;

    static constexpr const char* k_FileName = ".orvanto-run.lock";

private:
    int m_Fd = -1;
};

} // namespace Platform
