#pragma once

// What every subcommand shares: the exit statuses, one strict reader per kind of value (whole
// and decimal numbers, sizes, the clock, the platform and the language, input and output files),
// and the form of JSON results, so that all of them behave alike. A subcommand reads a value it
// checks itself as text and gives it to the reader of its kind; each reader's error is one line
// that names the option and the value: "--frames abc: not a number (...)".
//
// Library Orvanto::app_arguments (the tests read values through it too).

#include "platform/app/wall_clock.h"

#include <CLI/CLI.hpp>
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

// A value read from the command line, or the one-line reason it is not one.
template <class T>
struct Argument {
    std::optional<T> Value;
    std::string Error;
};

// A whole decimal number (an optional '-' and digits, nothing else: no "+1", "0x10", " 1")
// within [min, max]: "--frames abc: not a number (a whole number from 0 to 1000000 is expected)",
// "--frames 2147483647: out of range (0 to 1000000)".
Argument<std::int64_t> ParseWholeNumber(std::string_view option, std::string_view text, std::int64_t min, std::int64_t max);

// A finite decimal number ("0.25", "-1", "1e-3"; no "nan", "inf", hexadecimal or spaces) within
// [min, max]: "--frame-time nan: not a number (a decimal number from 0.001 to 1 is expected)".
Argument<double> ParseDecimal(std::string_view option, std::string_view text, double min, double max);

// WIDTHxHEIGHT in pixels, each a whole number within [min, max]:
// "--size 460x: expected WIDTHxHEIGHT, e.g. 460x1000, each from 100 to 8192".
struct PixelSize {
    int Width = 0;
    int Height = 0;
};
Argument<PixelSize> ParseSize(std::string_view option, std::string_view text, int min, int max, std::string_view example);

// The device's clock: "now" (the real clock: no value), or a local date and time with an
// optional UTC offset, YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM|-HH:MM], every field its own digits
// ("2026-01-05T-5:-9" and "+-1:00" are not times) and a day the month has.
struct ClockSetting {
    std::optional<Platform::LocalDateTime> Fixed; // nothing: "now"
};
Argument<ClockSetting> ParseClock(std::string_view option, std::string_view text);

// The device and language choices every subcommand that runs the viewer offers, checked by the
// parser (case-insensitive); Platform::ParseRuntimePlatform and ParseSystemLanguage read them.
CLI::Option* AddPlatformOption(CLI::App& command, std::string& platform, const std::string& description);
CLI::Option* AddLanguageOption(CLI::App& command, std::string& language);

// Why `path` cannot be read as a file ("no such file", "is a directory, not a file", "is not a
// regular file"), or nothing when it can be tried.
std::optional<std::string> InputFileProblem(const std::string& path);

// Makes the folder an output file goes into; the reason when it cannot.
std::optional<std::string> MakeOutputFolder(const std::string& file);

// Whether a file can be written at `path` later, asked before the work that makes it: makes its
// folder, then tries a new file there (permissions alone do not tell: root, read-only mounts).
// The reason when not, naming the path: "/a/b/r.html: cannot create the folder /a/b: Not a
// directory", "out: is a directory, not a file", "r.html: cannot be written in /ro: Read-only
// file system". An existing file is left as it is.
std::optional<std::string> OutputFileProblem(const std::string& path);

// Every JSON result is one object on one line, beginning with the command, whether it did what
// was asked and why not: {"command": "records check", "ok": false, "error": "...", ...}.
nlohmann::ordered_json JsonResult(std::string_view command, bool ok, const std::string& error = {});
void PrintJson(const nlohmann::ordered_json& result);

// After a failed parse of `app`: the name of the subcommand that was given `--json` (or
// `--output json`), "records show", or nothing when no JSON was asked for. Each subcommand's own
// flag decides, so a new one with a --json flag is covered as it is.
std::optional<std::string> JsonCommandOfFailedParse(const CLI::App& app);

} // namespace OrvantoApp
