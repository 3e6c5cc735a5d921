#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Nrbf {

// True when `s` is well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
// The one check that every reader of record strings applies.
bool ValidUtf8(std::string_view s);

// True when no byte of `s` has its high bit set (ASCII, hence valid UTF-8). No branch on the
// text: the words are or-ed together (the tail as one overlapping word) and tested once, so that
// the fast paths settle their mostly-ASCII strings inline and call ValidUtf8 only for the rest.
inline bool IsAscii(std::string_view s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    auto word8 = [](const char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, 8);
        return w;
    };
    auto word4 = [](const char* at) {
        std::uint32_t w;
        std::memcpy(&w, at, 4);
        return w;
    };
    std::uint64_t bits = 0;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) bits |= word8(p + i);
        bits |= word8(p + n - 8);
    } else if (n >= 4) {
        bits = word4(p) | word4(p + n - 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) bits |= static_cast<unsigned char>(p[i]);
    }
    return (bits & 0x8080808080808080ULL) == 0;
}

} // namespace Nrbf
