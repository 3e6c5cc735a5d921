#include "app/arguments.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace OrvantoApp {

namespace fs = std::filesystem;

NumberArgument ParseWholeNumber(std::string_view option, std::string_view text, std::int64_t min, std::int64_t max) {
    const std::string named = std::string(option) + " " + (text.empty() ? std::string("''") : std::string(text));
    const std::string bounds = std::to_string(min) + " to " + std::to_string(max);
    const std::string range = "(" + bounds + ")";
    // from_chars alone would take "+1" as an error but "0x10" as 0 with text left over, and a
    // leading space never; the checks below make every such form an error, not a different number.
    const bool digits = !text.empty() && text.find_first_not_of("-0123456789") == std::string_view::npos &&
                        text.find('-', 1) == std::string_view::npos && text != "-";
    if (!digits) return {std::nullopt, named + ": not a number (a whole number from " + bounds + " is expected)"};
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && (value < min || value > max)))
        return {std::nullopt, named + ": out of range " + range};
    if (ec != std::errc() || end != text.data() + text.size()) return {std::nullopt, named + ": not a number"};
    return {value, {}};
}

std::optional<std::string> InputFileProblem(const std::string& path) {
    if (path.empty()) return "an empty file name";
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return "no such file";
    if (fs::is_directory(status)) return "is a directory, not a file";
    if (!fs::is_regular_file(status)) return "is not a regular file";
    return std::nullopt;
}

std::optional<std::string> MakeOutputFolder(const std::string& file) {
    const fs::path folder = fs::path(file).parent_path();
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return folder.string() + ": cannot create the folder: " + ec.message();
    return std::nullopt;
}

nlohmann::ordered_json JsonResult(std::string_view command, bool ok, const std::string& error) {
    return {{"command", command},
            {"ok", ok},
            {"error", error.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(error)}};
}

void PrintJson(const nlohmann::ordered_json& result) {
    // Text that is not valid UTF-8 (a file name, a log line) is replaced, never a thrown error.
    std::printf("%s\n", result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    std::fflush(stdout);
}

} // namespace OrvantoApp
