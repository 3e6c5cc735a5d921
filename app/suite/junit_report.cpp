#include "app/suite/junit_report.h"

#include <fmt/format.h>

#include <filesystem>

namespace OrvantoApp {

namespace {

constexpr const char* k_Replacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b = byte(at);
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    code = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    static constexpr char32_t k_Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < k_Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// What a test case is called: the scenario's path without ".scenario.json" as its class, the
// platform as its name, as CI servers group classes and list their cases.
std::pair<std::string, std::string> CaseNames(const SuiteCase& c) {
    std::string path = c.Display;
    if (path.ends_with(k_ScenarioSuffix)) path.resize(path.size() - std::string_view(k_ScenarioSuffix).size());
    std::string classname;
    for (char ch : path) classname += (ch == '/' || ch == '.') ? '.' : ch;
    const std::string stem = std::filesystem::path(path).filename().string();
    return {classname, c.Platform.empty() ? stem : stem + " on " + c.Platform};
}

} // namespace

std::string EscapeXml(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = Utf8Length(text, i, code);
        if (length == 0) {
            out += k_Replacement;
            ++i;
            continue;
        }
        if (length > 1) {
            if (code == 0xFFFE || code == 0xFFFF)
                out += k_Replacement;
            else
                out.append(text.substr(i, length));
            i += length;
            continue;
        }
        const char c = text[i++];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\r': out += "&#13;"; break; // a parser would turn a raw one into a line break
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                out += k_Replacement;
            else
                out += c;
        }
    }
    return out;
}

std::string JUnitXml(const std::vector<SuiteCaseResult>& results, const std::string& suiteName, double seconds,
                     const std::string& timestamp) {
    std::size_t failures = 0, errors = 0;
    for (const auto& r : results) {
        if (r.Result == SuiteCaseResult::Outcome::Failed)
            ++failures;
        else if (!r.Passed())
            ++errors;
    }
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string counts = fmt::format("tests=\"{}\" failures=\"{}\" errors=\"{}\" skipped=\"0\" time=\"{:.3f}\"",
                                           results.size(), failures, errors, seconds);
    x += fmt::format("<testsuites name=\"{}\" {}>\n", EscapeXml(suiteName), counts);
    x += fmt::format("  <testsuite name=\"{}\" {} timestamp=\"{}\">\n", EscapeXml(suiteName), counts, EscapeXml(timestamp));
    for (const auto& r : results) {
        const auto [classname, name] = CaseNames(r.Case);
        x += fmt::format("    <testcase classname=\"{}\" name=\"{}\" file=\"{}\" time=\"{:.3f}\">\n", EscapeXml(classname),
                         EscapeXml(name), EscapeXml(r.Case.Display), r.Seconds);
        if (r.Result == SuiteCaseResult::Outcome::Failed) {
            x += fmt::format("      <failure message=\"{}\" type=\"expectation\">{}</failure>\n", EscapeXml(r.Message),
                             EscapeXml(r.Message, false));
        } else if (!r.Passed()) {
            const char* type = r.Result == SuiteCaseResult::Outcome::TimedOut      ? "timeout"
                               : r.Result == SuiteCaseResult::Outcome::Interrupted ? "interrupted"
                                                                                   : "error";
            x += fmt::format("      <error message=\"{}\" type=\"{}\">{}</error>\n", EscapeXml(r.Message), type,
                             EscapeXml(r.Errors.empty() ? r.Message : r.Errors, false));
        }
        const std::string& out = r.Summary.empty() ? r.Output : r.Summary;
        if (!out.empty()) x += "      <system-out>" + EscapeXml(out, false) + "</system-out>\n";
        x += "    </testcase>\n";
    }
    x += "  </testsuite>\n</testsuites>\n";
    return x;
}

} // namespace OrvantoApp
