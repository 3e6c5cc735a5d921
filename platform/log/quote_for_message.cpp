/*
 * Makes untrusted text fit for a message in two independent ways: escaping and shortening.
 * QuoteForMessage consumes its view from the front, letting Decode measure the next UTF-8
 * sequence, and then copies or escapes it. PathForMessage joins names that CutForMessage has
 * shortened; neither of these two escapes anything, so their result still has to go through
 * QuoteForMessage where control characters matter. No state is kept between calls.
 */
#include "platform/log/quote_for_message.h"

#include <cstdint>
#include <cstdio>

namespace Platform {

namespace {

void AppendByte(std::string& out, unsigned char byte) {
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
    out += buffer;
}

// Length of the well-formed UTF-8 sequence at the start of `s` and its code point; 0 when the
// bytes there are not one.
std::size_t Decode(std::string_view s, char32_t& cp) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    // Reads the first byte without a size check, so `s` must not be empty; the caller's loop
    // condition ensures that. Later bytes go through cont, which also rejects a sequence cut off
    // by the end of the text.
    unsigned char lead = b(0);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF && cont(1)) {
        cp = ((lead & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF && cont(1) && cont(2)) {
        cp = ((lead & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        // The lead byte alone does not exclude these: E0 80 80 has the right shape but decodes to
        // 0, an overlong form.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        cp = ((lead & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
        if (cp < 0x10000 || cp > 0x10FFFF) return 0;
        return 4;
    }
    return 0;
}

bool Invisible(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F || cp == 0x061C;
}

} // namespace

std::string QuoteForMessage(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t cp = 0;
        std::size_t n = Decode(text, cp);
        if (n == 0) {
            // Only one byte is dropped, so decoding resumes at the very next byte and a valid
            // character after a stray lead byte is kept.
            AppendByte(out, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        if (cp == '\\')
            out += "\\\\";
        else if (cp == '\t')
            out += "\\t";
        else if (cp == '\n')
            out += "\\n";
        else if (cp == '\r')
            out += "\\r";
        else if (cp < 0x20 || cp == 0x7F)
            AppendByte(out, static_cast<unsigned char>(cp));
        else if (Invisible(cp)) {
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, "\\u{%04X}", static_cast<unsigned>(cp));
            out += buffer;
        } else
            out.append(text.substr(0, n));
        text.remove_prefix(n);
    }
    return out;
}

std::string CutForMessage(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // text[end] is the first byte left out. With a limit of 64 and a three-byte character at 63 to
    // 65, byte 64 is a continuation byte, so the cut moves back to 63.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end; // not inside a sequence
    return std::string(text.substr(0, end)) + "...";
}

std::string PathForMessage(std::span<const std::string_view> names) {
    constexpr std::size_t k_Head = 4, k_Tail = k_MessagePathNames - k_Head;
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names.size() > k_MessagePathNames && i == k_Head) {
            out += "/...";
            // The loop's ++i lands on the first tail name. With 13 names, i becomes 13 - 8 - 1 = 4
            // and then 5, so name 4 is dropped and names 5 to 12 follow.
            i = names.size() - k_Tail - 1;
            continue;
        }
        if (i > 0) out += '/';
        out += CutForMessage(names[i]);
    }
    return out;
}

} // namespace Platform
