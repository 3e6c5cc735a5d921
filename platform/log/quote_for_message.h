#pragma once

// Text from outside (a file's bytes, a key, a name) as it may appear inside a log or error
// message: printable UTF-8 is kept as it is; every other byte or character is escaped, so that
// a message can neither carry terminal control sequences nor break a UTF-8 console.
//   backslash                  -> "\\"
//   tab, line feed, return     -> "\t", "\n", "\r"
//   other C0 controls, DEL     -> "\xNN"
//   bytes that are not UTF-8   -> "\xNN" each (overlong forms, surrogates, > U+10FFFF included)
//   C1 controls, line and paragraph separators, bidirectional controls -> "\u{XXXX}"
// Quotes are not added: the message keeps its own. Any thread.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace Platform {

std::string QuoteForMessage(std::string_view text);

// A name from outside as a message quotes it: at most `maxBytes` bytes of it, cut before a UTF-8
// sequence rather than inside one, followed by "..." when cut. A message stays short whatever
// the size of the names it quotes.
constexpr std::size_t k_MessageNameBytes = 64;
std::string CutForMessage(std::string_view text, std::size_t maxBytes = k_MessageNameBytes);

// A node path for a message, root first, '/'-separated: each name cut as above, and a path of
// more than k_MessagePathNames names keeps its first and last names around "...". Not quoted.
constexpr std::size_t k_MessagePathNames = 12;
std::string PathForMessage(std::span<const std::string_view> names);

} // namespace Platform
