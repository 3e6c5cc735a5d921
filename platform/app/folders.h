#pragma once

#include <string>

namespace Platform {

// Folder existence and creation. Any thread.
class Folders {
public:
    // True when `path` is a folder (or a link to one).
    static bool Exists(const std::string& path);
    // Creates the folder and every missing parent; nothing when it exists. Throws
    // std::system_error ("cannot create folder '<path>': <reason>") on failure.
    static void Create(const std::string& path);
};

} // namespace Platform
