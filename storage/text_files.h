#pragma once

// Text files of the viewer (the language table): decoding by byte-order mark, line splitting as a
// stream reader does it, and the language-table format. Pure functions, any thread; the file
// steps themselves are FileHandler::LoadLanguageFromFile and FileHandler::SaveTextFileOverride.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Key -> text of one language column.
using LanguageTable = std::unordered_map<std::string, std::string>;

// A language table that cannot be loaded: "FILE line N: what".
class LanguageTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace TextFiles {

// The text as UTF-8. A leading byte-order mark chooses the encoding (UTF-8, UTF-16 LE/BE,
// UTF-32 LE/BE) and is dropped; without one the bytes are UTF-8. Malformed sequences become
// U+FFFD, so the result is always valid UTF-8.
std::string DecodeToUtf8(const std::vector<std::uint8_t>& bytes);

// Calls `line` for each line of `text`, without its break. Lines end with CR LF, LF or CR; the
// last line need not end with a break, and a break at the very end starts no further line.
void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& line);

// Fields of one line, split at every semicolon (no quoting, nothing trimmed, empty fields count).
std::vector<std::string_view> SplitFields(std::string_view line);

// The table of column `languageID`: line 1 is a header and skipped; every further line gives
// field 0 -> field `languageID`. Throws LanguageTableError naming `source` and the line when a
// line has no such field (a blank line included) or repeats a key.
LanguageTable ParseLanguageTable(std::string_view utf8, int languageID, std::string_view source);

} // namespace TextFiles
