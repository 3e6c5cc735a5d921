/*
 * Finds a text resource by scanning one folder for a file whose stem equals the last part of the
 * requested path. LoadText refuses unsuitable paths first, then asks RootFolder, which tries the
 * override, the environment variable and the compiled-in folder in that order. Nothing is cached,
 * so a changed root takes effect at the next load.
 */
#include "platform/app/resources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#ifndef ORVANTO_SOURCE_DIR
#define ORVANTO_SOURCE_DIR "."
#endif

namespace Platform {

namespace fs = std::filesystem;

namespace {
std::mutex g_rootMutex;
std::string g_rootOverride;

bool StaysInside(const fs::path& relative) {
    if (relative.empty() || relative.is_absolute() || relative.has_root_name()) {
        return false;
    }
    // Judged part by part without resolving: "a/../b" is refused although it would end inside.
    for (const auto& part : relative) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}
} // namespace

std::string Resources::RootFolder() {
    {
        std::lock_guard lock(g_rootMutex);
        if (!g_rootOverride.empty()) {
            return g_rootOverride;
        }
    }
    if (const char* env = std::getenv("ORVANTO_RESOURCES"); env && *env) {
        return env;
    }
    return std::string(ORVANTO_SOURCE_DIR) + "/resources";
}

void Resources::SetRootFolder(std::string folder) {
    std::lock_guard lock(g_rootMutex);
    g_rootOverride = std::move(folder);
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
    const fs::path relative(path);
    if (!StaysInside(relative) || !relative.has_filename()) {
        return std::nullopt;
    }
    const fs::path full = fs::path(RootFolder()) / relative;
    const fs::path folder = full.parent_path();
    // The whole last part, dots included: "a.b" matches the file "a.b.txt", whose stem drops only
    // ".txt".
    const std::string stem = full.filename().string();

    // The resource is the file whose name without extension is the last path part; the first in
    // name order wins when there are several.
    std::error_code ec;
    std::optional<fs::path> found;
    // With the error_code forms a missing folder does not throw; the loop is skipped and the
    // result is nothing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().stem().string() != stem) {
            continue;
        }
        // Directory order is unspecified, so names are compared: "x.json" wins over "x.txt"
        // wherever it appears.
        if (!found || it->path().filename() < found->filename()) {
            found = it->path();
        }
    }
    if (!found) {
        return std::nullopt;
    }
    std::ifstream in(*found, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace Platform
