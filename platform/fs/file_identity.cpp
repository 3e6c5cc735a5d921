#include "platform/fs/file_identity.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Fs {

namespace {

namespace fs = std::filesystem;

// The last component's links followed to the file they end at, which need not exist.
fs::path FollowLastLinks(fs::path current) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const auto n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) return current;
        target.resize(static_cast<std::size_t>(n));
        const fs::path next(target);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current; // a loop of links: the spelling reached so far
}

} // namespace

std::string IdentityPath(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return fs::path(path).lexically_normal().string();
    // The current folder is physical (getcwd), an absolute spelling may pass through links: both
    // are resolved, so that they meet.
    const fs::path followed = FollowLastLinks(absolute);
    fs::path resolved = fs::weakly_canonical(followed, error);
    if (error) return followed.lexically_normal().string();
    return resolved.string();
}

} // namespace Platform::Fs
