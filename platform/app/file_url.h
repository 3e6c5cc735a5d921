#pragma once

// URLs the viewer makes for files. URL requests (libcurl) percent-decode a URL's path before they
// open the file, so every byte that may not stand for itself in a URL path is encoded here, '%'
// first among them: a folder named "a%41" or "a%2Fb" is reached as itself, not as "aA" or "a/b".
// Every file URL the viewer builds goes through EscapeUrlPath. Any thread.

#include <string>
#include <string_view>

namespace Platform {

// `path` with every byte other than the unreserved ones (letters, digits, "-._~") and '/'
// percent-encoded (in lower-case hex, as libcurl writes it): "a b%41/c?" gives "a%20b%2541/c%3f".
std::string EscapeUrlPath(std::string_view path);

// The "file://" URL of a file path ("file:///data/a%2541" for "/data/a%41"). A relative path is
// taken from the current folder. Throws std::invalid_argument for a path with a NUL byte.
std::string FileUrl(const std::string& path);

// `url` (a folder's URL, "file://" or "http://") joined with a relative file path, which is
// escaped: UrlCombine("file:///assets", "android/my pkg") gives "file:///assets/android/my%20pkg".
std::string UrlCombine(std::string_view url, std::string_view relativePath);

} // namespace Platform
