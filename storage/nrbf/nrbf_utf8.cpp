/*
 * Checks UTF-8 in one forward pass: ASCII is skipped in blocks where possible, and each longer
 * sequence is decoded to a code point so that its range can be checked too.
 */
#include "storage/nrbf/nrbf_utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Nrbf {

bool ValidUtf8(std::string_view s) {
    std::size_t i = 0, n = s.size();
    while (i < n) {
        // Record strings are mostly ASCII: eight bytes at a time while no high bit is set.
        while (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i == n) break;
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07;
        else
            return false;
        // Tested before the continuation bytes are read, so a sequence cut off by the end fails
        // without a read past it.
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest value of each length rules out longer forms than needed: C0 80 has len 2
        // but decodes to 0, below 0x80.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

} // namespace Nrbf
