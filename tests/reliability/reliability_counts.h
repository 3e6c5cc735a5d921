#pragma once

// How long the reliability tests run: the short counts of the default test run, or the long ones
// when ORVANTO_RELIABILITY=long (`make reliability` sets it).

#include <cstdlib>
#include <string_view>

namespace Reliability {

inline bool LongRun() {
    const char* mode = std::getenv("ORVANTO_RELIABILITY");
    return mode && std::string_view(mode) == "long";
}

inline int Count(int shortRun, int longRun) { return LongRun() ? longRun : shortRun; }

} // namespace Reliability
