#pragma once

// Reading hand-written JSON files (AR environments, scenarios): every error is one
// line, "FILE: /json/pointer: what is wrong", naming the value where there is one.
//
// - Numbers are finite only: a literal too large for a double (1e309) reads as infinity and is
//   refused; a float field refuses what a float cannot hold (1e308). Whole numbers are checked
//   against their range before they are narrowed, so 18446744073709551615 is refused, not wrapped.
// - Keys beginning with "_" are comments, in every object; any other key must be known.
// Any thread; a Reader holds only the file's name.

#include "platform/fs/files.h"
#include "platform/json/json_error.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace Platform::Json {

using nlohmann::json;

// The pointer of a member or an element below `pointer` ("~" and "/" in keys escaped).
std::string Child(const std::string& pointer, std::string_view key);
std::string Child(const std::string& pointer, std::size_t index);

// A number as a message shows it: shortest form, "1e+308", "0.5", "18446744073709551615".
std::string Describe(const json& value);

// Throws Error naming `source`: "not valid JSON (parse error at line 1, column 2: ...)". The
// document is the whole text: anything after it but white space is refused, a NUL byte too.
json Parse(std::string_view text, std::string_view source);
// Throws Error: "cannot be read (no such file)", "is a directory, not a file", "20 MiB (20971520
// bytes), more than the 16 MiB a scenario may hold", ... A file above `cap` is not read.
json ReadFile(const std::filesystem::path& file, const Fs::SizeCap& cap);

class Reader {
public:
    explicit Reader(std::string file) : m_File(std::move(file)) {}
    const std::string& File() const { return m_File; }

    [[noreturn]] void Fail(const std::string& pointer, const std::string& what) const;

    // `value` must be an object whose keys pass `known` (comments aside); an unknown key fails at
    // its own pointer with `unknown`.
    template <class Known>
    void Keys(const json& value, const std::string& pointer, Known&& known, std::string_view unknown = "unknown field") const {
        if (!value.is_object()) {
            Fail(pointer, "expected an object");
        }
        for (const auto& item : value.items()) {
            if (!item.key().starts_with('_') && !known(std::string_view(item.key()))) {
                Fail(Child(pointer, item.key()), std::string(unknown));
            }
        }
    }
    void Keys(const json& value, const std::string& pointer, std::initializer_list<std::string_view> allowed,
              std::string_view unknown = "unknown field") const;

    const json* Find(const json& object, std::string_view key) const;
    // A member that must be there; fails at the member's pointer with "missing".
    const json& Require(const json& object, std::string_view key, const std::string& pointer) const;
    const json& Array(const json& value, const std::string& pointer) const;

    double Number(const json& value, const std::string& pointer) const;
    // Within [min, max]; the message gives the bounds and the value.
    double Number(const json& value, const std::string& pointer, double min, double max) const;
    // A number a float holds.
    float Float(const json& value, const std::string& pointer) const;
    std::int64_t Integer(const json& value, const std::string& pointer,
                         std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                         std::int64_t max = std::numeric_limits<std::int64_t>::max()) const;
    bool Bool(const json& value, const std::string& pointer) const;
    std::string String(const json& value, const std::string& pointer) const;
    std::string Text(const json& value, const std::string& pointer) const; // non-empty

    template <int N>
    glm::vec<N, float> Vec(const json& value, const std::string& pointer) const {
        if (!value.is_array() || value.size() != N) {
            Fail(pointer, "expected a list of " + std::to_string(N) + " numbers");
        }
        glm::vec<N, float> v;
        for (int i = 0; i < N; ++i) {
            v[i] = Float(value[static_cast<std::size_t>(i)], Child(pointer, static_cast<std::size_t>(i)));
        }
        return v;
    }

    // One of the names of `table`; the message lists them all.
    template <typename E, std::size_t M>
    E Enum(const json& value, const std::string& pointer, const std::pair<const char*, E> (&table)[M]) const {
        if (value.is_string()) {
            for (const auto& [name, entry] : table) {
                if (value.get_ref<const std::string&>() == name) {
                    return entry;
                }
            }
        }
        std::string names;
        for (const auto& entry : table) {
            names += names.empty() ? "\"" : ", \"";
            names += entry.first;
            names += '"';
        }
        Fail(pointer, "expected one of " + names);
    }

private:
    std::string m_File;
};

} // namespace Platform::Json
