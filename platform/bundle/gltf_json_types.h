#pragma once

// The JSON types of a glTF document's properties, checked before TinyGLTF parses it: TinyGLTF
// skips a property of the wrong type (a number where a name goes, a string where a list of
// children goes) as if it were absent, which would load a broken file as if it were a different
// one. The first wrong one is named by its place, "nodes[3].children: a string where a list goes".
// Extensions and extras are not checked here (their readers check what they read). Any thread.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// The problem, or nothing when every known property has its type.
std::optional<std::string> WrongJsonType(const nlohmann::json& document);

// The same check on a simdjson document of the text, for the usual package (several times as
// fast as building the nlohmann one): true when the whole text is one JSON value of UTF-8 nested
// at most `depthLimit` levels deep, every known property has its type and the asset is not glTF 1.
// False leaves the package to the nesting bound, the nlohmann document and WrongJsonType, which
// name the problem, or find none (of two equal keys, that document keeps the last; text that does
// not parse is refused later).
bool JsonTypesFit(std::string_view text, int depthLimit);

} // namespace Platform
