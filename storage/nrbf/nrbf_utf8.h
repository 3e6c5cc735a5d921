#pragma once

#include <string_view>

namespace Nrbf {

// True when `s` is well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
// The one check that every reader of record strings applies.
bool ValidUtf8(std::string_view s);

} // namespace Nrbf
