#pragma once

// The JSON types of a glTF document's properties, checked before TinyGLTF parses it: TinyGLTF
// skips a property of the wrong type (a number where a name goes, a string where a list of
// children goes) as if it were absent, which would load a broken file as if it were a different
// one. The first wrong one is named by its place, "nodes[3].children: a string where a list goes".
// Extensions and extras are not checked here (their readers check what they read). Any thread.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace Platform {

// The problem, or nothing when every known property has its type.
std::optional<std::string> WrongJsonType(const nlohmann::json& document);

} // namespace Platform
