/*
 * Turns JSON text into checked values and reports faults as an Error that names the file and the
 * place. ReadFile looks at the path, reads the bytes under a size cap and hands them to Parse,
 * which takes the whole text or throws. Callers then walk the document with a Reader, passing each
 * value together with its pointer, which Child extends level by level; a check that fails ends in
 * Fail.
 */
#include "platform/json/json_reader.h"

#include "platform/log/quote_for_message.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

namespace Platform::Json {

namespace {

// The pointer's keys and the values and parser text in `what` come from the file.
std::string Message(const std::string& file, const std::string& pointer, const std::string& what) {
    return pointer.empty() ? fmt::format("{}: {}", file, QuoteForMessage(what))
                           : fmt::format("{}: {}: {}", file, QuoteForMessage(pointer), QuoteForMessage(what));
}

std::string Bound(double value) { return fmt::format("{}", value); }

} // namespace

// The base class is initialised before the members, so Message reads both strings before they are
// moved from.
Error::Error(std::string file, std::string pointer, const std::string& what)
    : std::runtime_error(Message(file, pointer, what)), m_File(std::move(file)), m_Pointer(std::move(pointer)) {}

// The root is the empty pointer, so the key "a/b~" below it gives "/a~1b~0". Unescaped, its "/"
// would read as a step one level deeper.
std::string Child(const std::string& pointer, std::string_view key) {
    std::string out = pointer + "/";
    for (char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Child(const std::string& pointer, std::size_t index) { return pointer + "/" + std::to_string(index); }

// Floats bypass dump(), which would write a non-finite number as null. Strings get plain quotes
// without JSON escapes.
std::string Describe(const json& value) {
    if (value.is_number_float()) {
        return fmt::format("{}", value.get<double>());
    }
    if (value.is_string()) {
        return "\"" + value.get<std::string>() + "\"";
    }
    return value.dump();
}

json Parse(std::string_view text, std::string_view source) {
    try {
        json document = json::parse(text);
        // The parser takes a NUL byte for the end of its input. A NUL inside a value is refused by
        // it, so one in a document it took can only stand after the end.
        if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
            const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
            const auto lineStart = text.rfind('\n', nul);
            const auto column = nul - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
            // Error does not derive from json::exception, so the handler below leaves it alone.
            throw Error(
                std::string(source), "",
                fmt::format("not valid JSON (a NUL byte at line {}, column {}, after the end of the document)", line, column));
        }
        return document;
    } catch (const json::exception& e) {
        // A syntax error, or a number beyond a double (1e999). The library's text begins with its own tag
        // ("[json.exception.parse_error.101] ").
        std::string reason = e.what();
        if (reason.starts_with("[json.exception.")) {
            const auto close = reason.find("] ");
            if (close != std::string::npos) {
                reason.erase(0, close + 2);
            }
        }
        throw Error(std::string(source), "", "not valid JSON (" + reason + ")");
    }
}

json ReadFile(const std::filesystem::path& file, const Fs::SizeCap& cap) {
    const std::string name = file.string();
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        throw Error(name, "", "cannot be read (no such file)");
    }
    if (status.type() == std::filesystem::file_type::directory) {
        throw Error(name, "", "is a directory, not a file");
    }
    // Opening a pipe could block, so it is refused before the read. If the look-up itself failed,
    // the type tells nothing and the read below reports the reason.
    if (!ec && status.type() != std::filesystem::file_type::regular) {
        throw Error(name, "", "is not a regular file");
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = Fs::ReadAll(name, cap);
    } catch (const Fs::FileTooLarge& e) {
        throw Error(name, "", e.Reason());
    } catch (const std::system_error& e) {
        throw Error(name, "", std::string("cannot be read (") + e.code().message() + ")");
    }
    // The view carries its length, so a NUL byte does not cut the text short and Parse can find
    // it.
    return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
}

// Child needs the root as an empty pointer, but in an Error that means the file itself is at
// fault, so it becomes "/" here.
void Reader::Fail(const std::string& pointer, const std::string& what) const {
    throw Error(m_File, pointer.empty() ? "/" : pointer, what);
}

// Wraps the list as a test for the template overload, which keeps the rules for "_" keys and
// non-objects in one place.
void Reader::Keys(const json& value, const std::string& pointer, std::initializer_list<std::string_view> allowed,
                  std::string_view unknown) const {
    Keys(
        value, pointer,
        [&](std::string_view key) {
            for (auto a : allowed) {
                if (a == key) {
                    return true;
                }
            }
            return false;
        },
        unknown);
}

// Null means an absent key or a value that is no object; a member holding JSON null still gives a
// pointer. The result points into `object`.
const json* Reader::Find(const json& object, std::string_view key) const {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json& Reader::Require(const json& object, std::string_view key, const std::string& pointer) const {
    const json* value = Find(object, key);
    if (!value) {
        Fail(Child(pointer, key), "missing");
    }
    return *value;
}

const json& Reader::Array(const json& value, const std::string& pointer) const {
    if (!value.is_array()) {
        Fail(pointer, "expected a list");
    }
    return value;
}

// Integers pass too, but may round beyond 2^53: 9007199254740993 becomes 9007199254740992.
double Reader::Number(const json& value, const std::string& pointer) const {
    if (!value.is_number()) {
        Fail(pointer, "expected a number");
    }
    const double d = value.get<double>();
    if (!std::isfinite(d)) {
        Fail(pointer, "expected a finite number, got " + Describe(value));
    }
    return d;
}

double Reader::Number(const json& value, const std::string& pointer, double min, double max) const {
    const double d = Number(value, pointer);
    if (d < min || d > max) {
        Fail(pointer, fmt::format("expected a number from {} to {}, got {}", Bound(min), Bound(max), Describe(value)));
    }
    return d;
}

float Reader::Float(const json& value, const std::string& pointer) const {
    const double d = Number(value, pointer);
    // Compared as doubles, because casting a value outside the range of float is undefined.
    if (std::abs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        Fail(pointer, "expected a number of at most 3.4e+38 in size, got " + Describe(value));
    }
    return static_cast<float>(d);
}

// Goes by how the number was written: the parser reads 3.0 as a float, so it is refused.
std::int64_t Reader::Integer(const json& value, const std::string& pointer, std::int64_t min, std::int64_t max) const {
    const std::string range = fmt::format("expected a whole number from {} to {}", min, max);
    if (!value.is_number_integer()) {
        Fail(pointer, value.is_number() ? range + ", got " + Describe(value) : range);
    }
    // Above the signed range the value is unsigned; reading it as signed would wrap it.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // The signs are tested first because a negative bound turns huge when cast to unsigned: a
        // max of -1 would become 18446744073709551615 and let every value through.
        if (max < 0 || u > static_cast<std::uint64_t>(max) || (min > 0 && u < static_cast<std::uint64_t>(min))) {
            Fail(pointer, range + ", got " + Describe(value));
        }
        return static_cast<std::int64_t>(u);
    }
    const auto n = value.get<std::int64_t>();
    if (n < min || n > max) {
        Fail(pointer, range + ", got " + Describe(value));
    }
    return n;
}

bool Reader::Bool(const json& value, const std::string& pointer) const {
    if (!value.is_boolean()) {
        Fail(pointer, "expected true or false");
    }
    return value.get<bool>();
}

std::string Reader::String(const json& value, const std::string& pointer) const {
    if (!value.is_string()) {
        Fail(pointer, "expected a text");
    }
    return value.get<std::string>();
}

// The type is tested first, since get_ref throws on a mismatch. A single space passes.
std::string Reader::Text(const json& value, const std::string& pointer) const {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        Fail(pointer, "expected a non-empty text");
    }
    return value.get<std::string>();
}

} // namespace Platform::Json
