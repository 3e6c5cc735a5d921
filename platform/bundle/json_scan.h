#pragma once

// One pass over JSON text that reports its structure as events, with no document built and
// nothing converted: strings and numbers come as their text, as they stand between the quotes or
// delimiters, with a flag for a string that holds escapes (its text is not what it means). Made
// for checks that only need to know what sits where in a large document, at several times the
// speed of a general reader. Iterative: nesting costs a byte of its own stack per level, never
// the call stack.
//
// The grammar is JSON's (RFC 8259), except that strings are not checked to be UTF-8 and escapes
// are not checked past their backslash; a control character or NUL byte anywhere ends the pass.
//
// Handler: bool StartObject(), EndObject(), StartArray(), EndArray(), Key(std::string_view,
// bool escaped), String(std::string_view, bool escaped), Number(std::string_view), Bool(bool),
// Null(). A handler that returns false ends the pass. Any thread.

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Platform {

namespace JsonScanDetail {

inline bool WhiteSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool DecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Where the run of digits from `at` ends. Numbers of a mesh's bounds have a dozen digits and more:
// sixteen at a time with SSE2.
inline std::size_t DigitsEnd(std::string_view text, std::size_t at) {
    std::size_t i = at;
    // Most runs are short (an index, a count): the first few digits are looked at one by one.
    for (const std::size_t few = std::min(text.size(), at + 4); i < few; ++i)
        if (!DecimalDigit(text[i])) return i;
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i offset = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)), zero);
        // A byte is a digit when, less '0', it is at most 9 unsigned.
        const auto digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset)));
        if (digits != 0xFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~digits));
    }
#endif
    while (i < text.size() && DecimalDigit(text[i])) ++i;
    return i;
}

// Where the string's text from `at` stops: at its closing quote, a backslash or a control
// character. Sixteen at a time with SSE2.
inline std::size_t PlainTextEnd(std::string_view text, std::size_t at) {
    std::size_t i = at;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                           _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
        if (const auto found = static_cast<unsigned>(_mm_movemask_epi8(stops)))
            return i + static_cast<std::size_t>(__builtin_ctz(found));
    }
#endif
    while (i < text.size() && text[i] != '"' && text[i] != '\\' && static_cast<unsigned char>(text[i]) >= 0x20) ++i;
    return i;
}

// The end of the string whose opening quote is at `at`, past its closing quote, or npos.
inline std::size_t StringEnd(std::string_view text, std::size_t at, bool& escaped) {
    escaped = false;
    for (std::size_t i = PlainTextEnd(text, at + 1); i < text.size(); i = PlainTextEnd(text, i)) {
        if (text[i] == '"') return i + 1;
        if (text[i] != '\\' || i + 1 >= text.size() || static_cast<unsigned char>(text[i + 1]) < 0x20)
            return std::string_view::npos; // a control character, escaped or not
        escaped = true;
        i += 2; // the backslash and what it escapes, a quote perhaps
    }
    return std::string_view::npos;
}

// The end of the number that starts at `at`, or npos when it is not one.
inline std::size_t NumberEnd(std::string_view text, std::size_t at) {
    std::size_t i = at;
    const std::size_t n = text.size();
    auto digits = [&] {
        const std::size_t first = i;
        i = DigitsEnd(text, i);
        return i > first;
    };
    if (i < n && text[i] == '-') ++i;
    if (i < n && text[i] == '0')
        ++i;
    else if (!digits())
        return std::string_view::npos;
    if (i < n && text[i] == '.') {
        ++i;
        if (!digits()) return std::string_view::npos;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return std::string_view::npos;
    }
    return i;
}

} // namespace JsonScanDetail

// True when `text` is one JSON value (with white space around it) and the handler took every
// event.
template <class Handler>
bool ScanJson(std::string_view text, Handler& handler) {
    constexpr std::size_t npos = std::string_view::npos;
    std::vector<char> open; // '{' or '[' per level
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto skipSpace = [&] {
        while (i < n && JsonScanDetail::WhiteSpace(text[i])) ++i;
    };
    // A key and its colon, with `i` at the key's quote; `i` is left at the value.
    auto key = [&] {
        if (i >= n || text[i] != '"') return false;
        bool escaped = false;
        const std::size_t end = JsonScanDetail::StringEnd(text, i, escaped);
        if (end == npos || !handler.Key(text.substr(i + 1, end - i - 2), escaped)) return false;
        i = end;
        skipSpace();
        if (i >= n || text[i] != ':') return false;
        ++i;
        skipSpace();
        return true;
    };
    skipSpace();
    while (true) {
        // A value at `i`.
        if (i >= n) return false;
        const char c = text[i];
        if (c == '{' || c == '[') {
            if (!(c == '{' ? handler.StartObject() : handler.StartArray())) return false;
            open.push_back(c);
            ++i;
            skipSpace();
            if (i < n && text[i] == (c == '{' ? '}' : ']')) {
                // Empty: closed below, as a value that has ended.
            } else {
                if (c == '{' && !key()) return false;
                continue;
            }
        } else if (c == '"') {
            bool escaped = false;
            const std::size_t end = JsonScanDetail::StringEnd(text, i, escaped);
            if (end == npos || !handler.String(text.substr(i + 1, end - i - 2), escaped)) return false;
            i = end;
        } else if (c == '-' || JsonScanDetail::DecimalDigit(c)) {
            const std::size_t end = JsonScanDetail::NumberEnd(text, i);
            if (end == npos || !handler.Number(text.substr(i, end - i))) return false;
            i = end;
        } else if (text.substr(i, 4) == "true" || text.substr(i, 5) == "false") {
            const bool value = c == 't';
            if (!handler.Bool(value)) return false;
            i += value ? 4 : 5;
        } else if (text.substr(i, 4) == "null") {
            if (!handler.Null()) return false;
            i += 4;
        } else {
            return false;
        }
        // After a value: close what ends here, then the next value or the end of the text.
        while (true) {
            skipSpace();
            if (open.empty()) return i == n;
            if (i >= n) return false;
            const char close = open.back() == '{' ? '}' : ']';
            if (text[i] == close) {
                if (!(close == '}' ? handler.EndObject() : handler.EndArray())) return false;
                open.pop_back();
                ++i;
                continue;
            }
            if (text[i] != ',') return false;
            ++i;
            skipSpace();
            if (open.back() == '{' && !key()) return false;
            break;
        }
    }
}

} // namespace Platform
