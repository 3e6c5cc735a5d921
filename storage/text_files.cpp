/*
 * Converts the bytes of a text file to UTF-8 and builds a table from semicolon-separated lines.
 * DecodeToUtf8 chooses a decoder by the byte order mark, and the decoders put U+FFFD in place of
 * what they cannot decode instead of failing. ParseLanguageTable takes decoded text, walks it with
 * ForEachLine and SplitFields, and pairs the first field of each line with the chosen column;
 * there, a missing field or a repeated key throws. Lines and fields are views, so the text must
 * outlive them.
 */
#include "storage/text_files.h"

#include "platform/log/quote_for_message.h"

namespace TextFiles {

namespace {

constexpr char32_t k_Replacement = 0xFFFD;

// Surrogates and values above 0x10FFFF are replaced first, so the output is valid UTF-8 whatever
// is passed in; the UTF-16 and UTF-32 decoders rely on this. For example, 0x20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = k_Replacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Copies valid UTF-8 and replaces each malformed sequence (overlong, surrogate, truncated) by U+FFFD.
std::string CleanUtf8(const std::uint8_t* p, std::size_t n) {
    std::string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            // Runs of ASCII are the common case of a language table.
            std::size_t j = i + 1;
            while (j < n && p[j] < 0x80) ++j;
            out.append(reinterpret_cast<const char*>(p + i), j - i);
            i = j;
            continue;
        }
        // Length 0 marks a byte that cannot start a sequence: a stray continuation byte, or C0 and
        // C1, which could only begin overlong forms. The test for 3 also catches F5 to FF, which
        // the next line sets back to 0.
        int length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
        if (b > 0xF4) length = 0;
        char32_t c = length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        // Counts the bytes that fitted, so the one that broke the sequence is looked at again. E2
        // 82 41 stops with taken at 2 and yields U+FFFD, then the letter A.
        int taken = 1;
        bool ok = length != 0;
        for (; ok && taken < length; ++taken) {
            if (i + static_cast<std::size_t>(taken) >= n || (p[i + taken] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (p[i + taken] & 0x3F);
        }
        // Two-byte overlongs are already excluded by the lead byte. When this test fails, taken
        // equals length, so the whole sequence becomes one U+FFFD: ED A0 80 decodes to 0xD800 and
        // is skipped as three bytes.
        if (ok && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        if (ok) {
            out.append(reinterpret_cast<const char*>(p + i), static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
        } else {
            AppendUtf8(out, k_Replacement);
            i += static_cast<std::size_t>(std::max(taken, 1));
        }
    }
    return out;
}

std::string DecodeUtf16(const std::uint8_t* p, std::size_t n, bool bigEndian) {
    std::string out;
    out.reserve(n);
    // Reads two bytes, so the caller must make sure that i + 1 is within the input.
    auto unit = [&](std::size_t i) -> char32_t {
        return bigEndian ? static_cast<char32_t>(p[i] << 8 | p[i + 1]) : static_cast<char32_t>(p[i + 1] << 8 | p[i]);
    };
    std::size_t i = 0;
    for (; i + 1 < n; i += 2) {
        char32_t c = unit(i);
        // A high surrogate is joined with the next unit only if that unit is complete and a low
        // surrogate: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Otherwise the next unit
        // is not consumed and is decoded on its own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < n) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, c); // an unpaired surrogate becomes U+FFFD there
    }
    if (i < n) AppendUtf8(out, k_Replacement); // an odd last byte
    return out;
}

std::string DecodeUtf32(const std::uint8_t* p, std::size_t n, bool bigEndian) {
    std::string out;
    out.reserve(n / 2);
    std::size_t i = 0;
    for (; i + 3 < n; i += 4) {
        const char32_t c =
            bigEndian ? static_cast<char32_t>(p[i]) << 24 | static_cast<char32_t>(p[i + 1]) << 16 | p[i + 2] << 8 | p[i + 3]
                      : static_cast<char32_t>(p[i + 3]) << 24 | static_cast<char32_t>(p[i + 2]) << 16 | p[i + 1] << 8 | p[i];
        AppendUtf8(out, c);
    }
    // One to three leftover bytes give a single U+FFFD.
    if (i < n) AppendUtf8(out, k_Replacement);
    return out;
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> mark) {
    if (bytes.size() < mark.size()) return false;
    std::size_t i = 0;
    for (std::uint8_t b : mark)
        if (bytes[i++] != b) return false;
    return true;
}

} // namespace

std::string DecodeToUtf8(const std::vector<std::uint8_t>& bytes) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    // UTF-32 LE first: its mark begins with the UTF-16 LE one.
    if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return DecodeUtf32(p + 4, n - 4, false);
    if (StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return DecodeUtf32(p + 4, n - 4, true);
    if (StartsWith(bytes, {0xFF, 0xFE})) return DecodeUtf16(p + 2, n - 2, false);
    if (StartsWith(bytes, {0xFE, 0xFF})) return DecodeUtf16(p + 2, n - 2, true);
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) return CleanUtf8(p + 3, n - 3);
    // Without a mark the bytes are taken as UTF-8. Empty input also ends here and gives an empty
    // string.
    return CleanUtf8(p, n);
}

// CR, LF and CR LF each end one line, so "a\r\n\nb" gives "a", an empty line and "b". A break at
// the very end adds no empty line, and empty text makes no call.
void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& line) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            line(text.substr(start));
            return;
        }
        line(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
}

// Returns at least one field, even for an empty line. Empty fields are kept, so "a;;b" gives three
// and a trailing semicolon adds an empty last one. There is no quoting: a field cannot contain a
// semicolon.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = line.find(';', start);
        if (semicolon == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, semicolon - start));
        start = semicolon + 1;
    }
}

LanguageTable ParseLanguageTable(std::string_view utf8, int languageID, std::string_view source) {
    // Refused before the cast, which would turn a negative number into a huge index. The value is
    // the field index itself: 0 is the key, and 2 picks the third field.
    if (languageID < 0) throw LanguageTableError(std::string(source) + ": no language column " + std::to_string(languageID));
    const auto column = static_cast<std::size_t>(languageID);
    LanguageTable table;
    int number = 0;
    ForEachLine(utf8, [&](std::string_view line) {
        if (++number == 1) return; // the header, whatever it holds
        const auto fields = SplitFields(line);
        // A blank line splits into one empty field, so it fails here for any column above 0.
        if (fields.size() <= column)
            throw LanguageTableError(std::string(source) + " line " + std::to_string(number) + ": no field " +
                                     std::to_string(column) + (line.empty() ? " (blank line)" : ""));
        // Emplace does not overwrite, so a repeated key is reported instead of silently replacing
        // the earlier text.
        if (!table.emplace(fields[0], fields[column]).second)
            throw LanguageTableError(std::string(source) + " line " + std::to_string(number) + ": the key \"" +
                                     Platform::QuoteForMessage(fields[0]) + "\" is already in the table");
    });
    return table;
}

} // namespace TextFiles
