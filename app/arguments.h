#pragma once

// What every subcommand shares: the exit statuses, strict reading of numbers and input files, and
// the form of JSON results, so that all of them behave alike.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OrvantoApp {

// Exit statuses, the same for every subcommand.
constexpr int k_ExitSuccess = 0;
// A run's expectations failed, or a checked file (records check, package inspect) is bad.
constexpr int k_ExitFailed = 1;
// Usage errors, unreadable input, and anything else that kept the command from doing its work.
constexpr int k_ExitUsage = 2;

constexpr const char* k_ExitStatusHelp = "Exit status: 0 success; 1 the run's expectations failed, or a checked file is bad; "
                                         "2 usage errors and unreadable input.";

// A whole decimal number (an optional '-' and digits, nothing else) within [min, max], or the
// one-line reason it is not one, naming the option and the value:
// "--frames abc: not a number", "--frames 2147483647: out of range (0 to 1000000)".
struct NumberArgument {
    std::optional<std::int64_t> Value;
    std::string Error;
};
NumberArgument ParseWholeNumber(std::string_view option, std::string_view text, std::int64_t min, std::int64_t max);

// Why `path` cannot be read as a file ("no such file", "is a directory, not a file", "is not a
// regular file"), or nothing when it can be tried.
std::optional<std::string> InputFileProblem(const std::string& path);

// Makes the folder an output file goes into; the reason when it cannot.
std::optional<std::string> MakeOutputFolder(const std::string& file);

// Every JSON result is one object on one line, beginning with the command, whether it did what
// was asked and why not: {"command": "records check", "ok": false, "error": "...", ...}.
nlohmann::ordered_json JsonResult(std::string_view command, bool ok, const std::string& error = {});
void PrintJson(const nlohmann::ordered_json& result);

} // namespace OrvantoApp
