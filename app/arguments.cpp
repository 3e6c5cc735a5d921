/*
 * Each reader tests the shape of the text first, converts it next and compares it with the bounds
 * last, and hands back either a value or a message, never both. The readers share small helpers
 * for runs of digits, fixed-width fields and calendar days. The path checks work the other way
 * round: an empty result means success and a string is the reason for failure. For JSON,
 * JsonCommandOfFailedParse finds the command name, JsonResult builds the object around it and
 * PrintJson writes it. Nothing is remembered between calls.
 */
#include "app/arguments.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace OrvantoApp {

namespace fs = std::filesystem;

namespace {

// An empty value is shown as '' so that the message still has something to point at: "--frames
// ''".
std::string Named(std::string_view option, std::string_view text) {
    return std::string(option) + " " + (text.empty() ? std::string("''") : std::string(text));
}

// Compares characters directly, so the locale plays no part and a negative char is simply not a
// digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, at least one.
bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// The shortest text that reads back as `value`: 0.001, 1, 1e+06.
std::string Shortest(double value) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308.
    // to_chars writes no terminator, so the string is built from the two pointers.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// [-]DIGITS[.DIGITS] or [-].DIGITS, then an optional exponent e[+-]DIGITS; nothing else.
bool IsDecimalText(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    // Counts digits on both sides of the point together, so ".5" passes while "." and "-." are
    // refused.
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // Refuses "1e" and "1e+". In "1ex" the digit loop stops at once and the final comparison
        // refuses it.
        if (i == text.size()) return false;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    return i == text.size();
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int k_Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be within 1 to 12, as it indexes the table. February gives 28 + 1 =
    // 29 in 2024 but 28 in 1900, which 100 divides and 400 does not.
    return k_Days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Exactly `count` digits at `at` of `text`, as a number; nothing otherwise.
std::optional<int> FixedDigits(std::string_view text, std::size_t at, std::size_t count) {
    // The length is tested first because substr throws when `at` lies past the end of a short
    // text.
    if (at + count > text.size() || !AllDigits(text.substr(at, count))) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// The option of `command` with this name that was given on the command line, or null.
const CLI::Option* GivenOption(const CLI::App& command, const std::string& name) {
    // The lookup gives null for a name the command does not define, so callers may ask about
    // options that only some commands have. A default value does not raise count().
    const CLI::Option* option = command.get_option_no_throw(name);
    return option && option->count() > 0 ? option : nullptr;
}

} // namespace

Argument<std::int64_t> ParseWholeNumber(std::string_view option, std::string_view text, std::int64_t min, std::int64_t max) {
    const std::string named = Named(option, text);
    const std::string bounds = std::to_string(min) + " to " + std::to_string(max);
    // from_chars alone would take "+1" as an error but "0x10" as 0 with text left over, and a
    // leading space never; the checks below make every such form an error, not a different number.
    const std::string_view digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    // Only this shape test drops the minus; the conversion below reads the whole text. A lone "-"
    // leaves no digits and is refused here.
    if (!AllDigits(digits)) return {std::nullopt, named + ": not a number (a whole number from " + bounds + " is expected)"};
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Two cases share this message: a number too long for 64 bits, where `value` is not set, and
    // one that converts but misses the bounds, such as 2147483647 against a maximum of 1000000.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && (value < min || value > max)))
        return {std::nullopt, named + ": out of range (" + bounds + ")"};
    if (ec != std::errc() || end != text.data() + text.size()) return {std::nullopt, named + ": not a number"};
    return {value, {}};
}

Argument<double> ParseDecimal(std::string_view option, std::string_view text, double min, double max) {
    const std::string named = Named(option, text);
    const std::string bounds = Shortest(min) + " to " + Shortest(max);
    // The shape must be tested before converting, since from_chars on a double also accepts "nan"
    // and "inf".
    if (!IsDecimalText(text)) return {std::nullopt, named + ": not a number (a decimal number from " + bounds + " is expected)"};
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Too large a magnitude is out of range; too small a one reads as 0 (or the nearest
    // subnormal), which the bounds then judge.
    if (ec == std::errc::result_out_of_range || !std::isfinite(value) || value < min || value > max)
        return {std::nullopt, named + ": out of range (" + bounds + ")"};
    if (ec != std::errc() || end != text.data() + text.size()) return {std::nullopt, named + ": not a number"};
    return {value, {}};
}

Argument<PixelSize> ParseSize(std::string_view option, std::string_view text, int min, int max, std::string_view example) {
    // Built up front because every failure below gives the same message.
    const std::string expected = Named(option, text) + ": expected WIDTHxHEIGHT, e.g. " + std::string(example) + ", each from " +
                                 std::to_string(min) + " to " + std::to_string(max);
    // Splits at the first 'x': "460x1000" gives 460 and 1000. A second 'x' lands in the height,
    // where the digit test refuses it.
    const auto x = text.find('x');
    if (x == std::string_view::npos) return {std::nullopt, expected};
    const std::string_view width = text.substr(0, x), height = text.substr(x + 1);
    // Five digits at most: every bound here has fewer, and nothing overflows.
    if (!AllDigits(width) || !AllDigits(height) || width.size() > 5 || height.size() > 5) return {std::nullopt, expected};
    PixelSize size;
    // The results need no check: both parts are one to five digits, so the largest possible value
    // is 99999.
    std::from_chars(width.data(), width.data() + width.size(), size.Width);
    std::from_chars(height.data(), height.data() + height.size(), size.Height);
    if (size.Width < min || size.Width > max || size.Height < min || size.Height > max) return {std::nullopt, expected};
    return {size, {}};
}

Argument<ClockSetting> ParseClock(std::string_view option, std::string_view text) {
    // The Value is present but its Fixed is empty, which keeps "now" apart from a failed read,
    // where Value itself is empty.
    if (text == "now") return {ClockSetting{}, {}};
    const std::string named = Named(option, text);
    const std::string expected = named + ": expected a date and time such as 2026-01-05T10:00:00+01:00, or now";
    // YYYY-MM-DDTHH:MM, fixed places.
    const auto year = FixedDigits(text, 0, 4), month = FixedDigits(text, 5, 2), day = FixedDigits(text, 8, 2),
               hour = FixedDigits(text, 11, 2), minute = FixedDigits(text, 14, 2);
    // The order matters: a minute that was read proves the text has at least 16 characters, so the
    // separator positions after it can be indexed.
    if (!year || !month || !day || !hour || !minute || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':')
        return {std::nullopt, expected};
    // The first position after the minutes; a colon with two digits moves it on to 19.
    std::size_t at = 16;
    int second = 0;
    if (at < text.size() && text[at] == ':') {
        const auto s = FixedDigits(text, at + 1, 2);
        if (!s) return {std::nullopt, expected};
        second = *s;
        at += 3;
    }
    int offset = 0;
    const std::string_view zone = text.substr(at);
    // A time without a zone is taken as UTC, the same as "Z".
    if (zone == "Z" || zone.empty()) {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        const auto oh = FixedDigits(zone, 1, 2), om = FixedDigits(zone, 4, 2);
        if (!oh || !om || *oh > 14 || *om > 59) return {std::nullopt, expected};
        // The sign covers hours and minutes together: "-05:30" gives -(5 * 60 + 30) = -330.
        offset = (zone[0] == '-' ? -1 : 1) * (*oh * 60 + *om);
    } else {
        return {std::nullopt, expected};
    }
    // Must come before DaysInMonth, which relies on a valid month. A leap second, 60, is refused.
    if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *hour > 23 || *minute > 59 || second > 59)
        return {std::nullopt, expected};
    if (*day > DaysInMonth(*year, *month)) {
        char yearMonth[16];
        std::snprintf(yearMonth, sizeof yearMonth, "%04d-%02d", *year, *month);
        return {std::nullopt, named + ": there is no day " + std::to_string(*day) + " in " + yearMonth};
    }
    // The written fields are converted as if they were UTC, then the offset is taken away:
    // 10:00+01:00 has offset 60, so 60 minutes of ticks are subtracted, giving 09:00 UTC. The
    // offset is kept beside the result.
    const std::int64_t local = Platform::WallClock::TicksFromUtc(*year, *month, *day, *hour, *minute, second);
    return {ClockSetting{Platform::LocalDateTime{local - offset * Platform::WallClock::k_TicksPerMinute, offset}}, {}};
}

// The parser writes into `platform` later, so it must outlive the parse, and it must hold its
// default before this call for the help to show it.
CLI::Option* AddPlatformOption(CLI::App& command, std::string& platform, const std::string& description) {
    return command.add_option("--platform", platform, description)
        ->check(CLI::IsMember({"android", "ios", "editor"}, CLI::ignore_case))
        ->capture_default_str();
}

CLI::Option* AddLanguageOption(CLI::App& command, std::string& language) {
    return command.add_option("--language", language, "System language of the device")
        ->check(CLI::IsMember({"English", "Czech", "Slovak", "German", "French", "Spanish", "Italian", "Polish", "Unknown"},
                              CLI::ignore_case))
        ->capture_default_str();
}

std::optional<std::string> InputFileProblem(const std::string& path) {
    if (path.empty()) return "an empty file name";
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Any failure to get the status, not just a missing file, ends up as "no such file".
    if (ec || !fs::exists(status)) return "no such file";
    // Asked before the regular-file test, which a folder would fail too, with a vaguer reason.
    if (fs::is_directory(status)) return "is a directory, not a file";
    if (!fs::is_regular_file(status)) return "is not a regular file";
    return std::nullopt;
}

std::optional<std::string> MakeOutputFolder(const std::string& file) {
    const fs::path folder = fs::path(file).parent_path();
    // A bare file name goes into the working folder, so there is nothing to make.
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return folder.string() + ": cannot create the folder: " + ec.message();
    return std::nullopt;
}

std::optional<std::string> OutputFileProblem(const std::string& path) {
    if (path.empty()) return "'': an empty file name";
    std::error_code ec;
    // A missing target is the normal case, so `ec` is not looked at; the status alone decides.
    // Both tests precede MakeOutputFolder, so a refused target creates no folders.
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) return path + ": is a directory, not a file";
    if (fs::exists(status) && !fs::is_regular_file(status)) return path + ": is not a regular file";
    if (auto problem = MakeOutputFolder(path)) return path + ": " + *problem;
    const fs::path folder = fs::path(path).has_parent_path() ? fs::path(path).parent_path() : fs::path(".");
    // A new file beside the target, as the atomic writers make theirs.
    std::string probe = (folder / ".orvanto-write-test-XXXXXX").string();
    // mkstemp replaces the X's inside `probe` itself, so afterwards it holds the name of the file
    // to remove.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return path + ": cannot be written in " + folder.string() + ": " +
               std::error_code(errno, std::generic_category()).message();
    ::close(fd);
    fs::remove(probe, ec);
    return std::nullopt;
}

nlohmann::ordered_json JsonResult(std::string_view command, bool ok, const std::string& error) {
    // The ordered type keeps the keys in this order, and "error" is present on success too, as
    // null.
    return {{"command", command},
            {"ok", ok},
            {"error", error.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(error)}};
}

void PrintJson(const nlohmann::ordered_json& result) {
    // Text that is not valid UTF-8 (a file name, a log line) is replaced, never a thrown error.
    std::printf("%s\n", result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    std::fflush(stdout);
}

std::optional<std::string> JsonCommandOfFailedParse(const CLI::App& app) {
    // The subcommands the parse reached, outermost first: "records", then "show".
    std::string name;
    const CLI::App* command = &app;
    while (true) {
        // Without a filter this lists only the subcommands the parse met; the walk follows the
        // first at each level.
        const auto parsed = command->get_subcommands();
        if (parsed.empty()) break;
        command = parsed.front();
        name += (name.empty() ? "" : " ") + command->get_name();
    }
    if (command == &app) return std::nullopt;
    // Only the innermost command reached is asked, not its parents.
    if (GivenOption(*command, "--json")) return name;
    if (const CLI::Option* output = GivenOption(*command, "--output"))
        for (const std::string& value : output->results())
            if (value == "json") return name;
    return std::nullopt;
}

} // namespace OrvantoApp
