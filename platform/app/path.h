#pragma once

#include <string>
#include <string_view>

namespace Platform::Path {

inline constexpr char k_DirectorySeparator = '/';

// Joins two path parts with one separator, unless the first already ends with one. An empty
// first part gives the second alone; an empty second part gives the first alone. The second
// part is appended as given (no rooting rules). Any thread.
inline std::string Combine(std::string_view a, std::string_view b) {
    if (a.empty()) {
        return std::string(b);
    }
    if (b.empty()) {
        return std::string(a);
    }
    std::string result(a);
    if (result.back() != k_DirectorySeparator) {
        result += k_DirectorySeparator;
    }
    result += b;
    return result;
}

template <typename... Rest>
std::string Combine(std::string_view a, std::string_view b, std::string_view c, Rest... rest) {
    return Combine(Combine(a, b), c, rest...);
}

} // namespace Platform::Path
