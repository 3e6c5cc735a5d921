#include "app/suite/suite_index.h"

#include "app/report/run_report.h"

#include <fmt/format.h>

namespace OrvantoApp {

std::string SuiteIndexHtml(const std::vector<SuiteCaseResult>& results, const std::string& title, double seconds) {
    std::size_t passed = 0;
    for (const auto& r : results) passed += r.Passed() ? 1 : 0;
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
                    "<title>" +
                    EscapeHtml(title) + "</title><style>" + RunReportStyle() + "</style></head><body>\n";
    h += "<h1>" + EscapeHtml(title) + "</h1>\n";
    h += fmt::format("<p class=\"{}\">{} of {} passed</p><p class=\"meta\">{:.1f} s</p>\n",
                     passed == results.size() ? "passed" : "failed", passed, results.size(), seconds);
    h += "<table id=\"cases\">\n<tr><th>result</th><th>scenario</th><th>platform</th><th>time</th><th>what failed</th></tr>\n";
    for (const auto& r : results) {
        const std::string name = EscapeHtml(r.Case.Display);
        const std::string link = r.Report.empty() ? name : "<a href=\"" + EscapeHtml(r.Report) + "\">" + name + "</a>";
        h += fmt::format("<tr class=\"step\"><td class=\"{}\">{}</td><td>{}</td><td>{}</td><td class=\"frame\">{:.2f} s</td>"
                         "<td>{}</td></tr>\n",
                         r.Passed() ? "passed" : "failed", SuiteCaseResult::Name(r.Result), link, EscapeHtml(r.Case.Platform),
                         r.Seconds, EscapeHtml(r.Message));
    }
    h += "</table>\n</body></html>\n";
    return h;
}

} // namespace OrvantoApp
