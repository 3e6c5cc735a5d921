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

#include <string>
#include <string_view>

namespace Platform {

std::string QuoteForMessage(std::string_view text);

} // namespace Platform
