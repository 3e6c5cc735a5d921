/*
 * Builds URLs by percent-encoding path bytes one at a time; FileUrl makes the path absolute before
 * escaping it, while UrlCombine escapes only the relative part, so its url must arrive already
 * encoded.
 */
#include "platform/app/file_url.h"

#include "platform/app/path.h"

#include <filesystem>
#include <stdexcept>

namespace Platform {

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
           c == '~';
}

} // namespace

std::string EscapeUrlPath(std::string_view path) {
    static constexpr char k_Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        // Taken as unsigned so that the shift below cannot give a negative index: byte 0xC3 yields
        // digits 12 and 3, "%c3".
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c) || c == '/') {
            out += ch;
        } else {
            out += '%';
            out += k_Hex[c >> 4];
            out += k_Hex[c & 0xF];
        }
    }
    return out;
}

std::string FileUrl(const std::string& path) {
    if (path.find('\0') != std::string::npos) throw std::invalid_argument("a file path holds a NUL byte");
    const std::filesystem::path given(path);
    // Joined before escaping, so special characters in the current folder's name are encoded too.
    const std::string absolute = given.is_absolute() ? path : (std::filesystem::current_path() / given).string();
    return "file://" + EscapeUrlPath(absolute);
}

std::string UrlCombine(std::string_view url, std::string_view relativePath) {
    return Path::Combine(url, EscapeUrlPath(relativePath));
}

} // namespace Platform
