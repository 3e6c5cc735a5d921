/*
 * A folder query reports a file-system error as false, while a failed creation throws with the
 * path in its message.
 */
#include "platform/app/folders.h"

#include <filesystem>
#include <system_error>

namespace Platform {

bool Folders::Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

void Folders::Create(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // The folder is checked again because ec can be clear with no folder at the path; the error is
    // then not_a_directory.
    if (ec || !Exists(path)) {
        throw std::system_error(ec ? ec : std::make_error_code(std::errc::not_a_directory),
                                "cannot create folder '" + path + "'");
    }
}

} // namespace Platform
