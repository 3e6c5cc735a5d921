#include "app/report/run_report.h"

#include "app/simulator/viewer_events.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace OrvantoApp {

namespace fs = std::filesystem;

std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char k_Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? std::uint32_t(bytes[i + 1]) << 8 : 0u) |
                                (i + 2 < bytes.size() ? std::uint32_t(bytes[i + 2]) : 0u);
        out += k_Digits[(n >> 18) & 63];
        out += k_Digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? k_Digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? k_Digits[n & 63] : '=';
    }
    return out;
}

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

constexpr const char* k_Style = R"(
body { font-family: "DejaVu Sans", sans-serif; margin: 24px; color: #222; background: #f6f6f4; }
h1 { font-size: 22px; margin-bottom: 4px; } h2 { font-size: 17px; margin-top: 28px; border-bottom: 1px solid #ccc; }
.meta { color: #555; font-size: 13px; }
.passed { color: #187a35; font-weight: bold; } .failed { color: #b3261e; font-weight: bold; }
table { border-collapse: collapse; font-size: 13px; } td, th { padding: 3px 10px; text-align: left; vertical-align: top; }
tr.event td { border-top: 1px solid #e2e2e2; } .frame { color: #777; font-variant-numeric: tabular-nums; }
.screen { color: #0b57d0; } .state { color: #6a3d9a; }
figure { display: inline-block; margin: 8px 12px 8px 0; } figure img { width: 220px; border-radius: 18px; border: 6px solid #111; display: block; }
figcaption { font-size: 12px; color: #444; margin-top: 4px; }
pre { background: #fff; border: 1px solid #ddd; padding: 10px; font-size: 12px; overflow-x: auto; white-space: pre-wrap; }
)";

} // namespace

std::string RunReportHtml(const RunResult& result, const std::vector<SnapshotRecord>& snapshots, const RunReportInfo& info) {
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Orvanto viewer run</title><style>";
    h += k_Style;
    h += "</style></head><body>\n<h1>Orvanto viewer run</h1>\n<div class=\"meta\">";
    h += fmt::format("platform {} &middot; scenario {} &middot; {} frames, {:.3f} s", EscapeHtml(info.Platform),
                     EscapeHtml(info.Scenario), result.Frames, result.Time);
    if (!info.Renderer.empty()) h += " &middot; pictures by " + EscapeHtml(info.Renderer);
    h += "</div>\n";
    if (!info.Description.empty()) h += "<p>" + EscapeHtml(info.Description) + "</p>\n";
    h += result.Passed ? "<p class=\"passed\">passed</p>\n"
                       : "<p class=\"failed\">FAILED: " + EscapeHtml(result.Failure) + "</p>\n";

    auto join = [](const std::vector<std::string>& items, const char* separator) {
        std::string text;
        for (const auto& item : items) text += (text.empty() ? "" : separator) + EscapeHtml(item);
        return text.empty() ? std::string("none") : text;
    };
    h += "<p><b>States:</b> <span class=\"state\">" + join(result.States, " &rarr; ") +
         "</span><br><b>Screens:</b> <span class=\"screen\">" + join(result.Screens, ", ") + "</span></p>\n";

    // The timeline: events and pictures in frame order; a picture after the events of its frame.
    h += "<h2>Timeline</h2>\n<table>\n<tr><th>frame</th><th>time</th><th>what happened</th></tr>\n";
    std::size_t e = 0, s = 0;
    while (e < result.Events.size() || s < snapshots.size()) {
        const bool takeEvent =
            e < result.Events.size() && (s >= snapshots.size() || result.Events[e].Frame <= snapshots[s].Frame);
        if (takeEvent) {
            const RunEvent& ev = result.Events[e++];
            const bool screen = ViewerEvents::IsScreen(ev.Name);
            h += fmt::format(
                "<tr class=\"event\"><td class=\"frame\">{}</td><td class=\"frame\">{:.3f} s</td><td{}>{}</td></tr>\n", ev.Frame,
                ev.Time, screen ? " class=\"screen\"" : "", EscapeHtml(ev.Describe()));
            continue;
        }
        // Consecutive pictures share one row.
        const int frame = snapshots[s].Frame;
        h += fmt::format("<tr><td class=\"frame\">{}</td><td class=\"frame\">{:.3f} s</td><td>", frame, snapshots[s].Time);
        for (; s < snapshots.size() && snapshots[s].Frame == frame; ++s) {
            const SnapshotRecord& r = snapshots[s];
            h += "<figure>";
            if (!r.Png.empty())
                h += "<img alt=\"" + EscapeHtml(r.Reason) + "\" src=\"data:image/png;base64," + Base64(r.Png) + "\">";
            h += "<figcaption>" + EscapeHtml(r.Reason) + (r.File.empty() ? "" : " &middot; " + EscapeHtml(r.File)) +
                 "</figcaption></figure>";
        }
        h += "</td></tr>\n";
    }
    h += "</table>\n";

    h += "<h2>Meeting record</h2>\n<pre>" + EscapeHtml(result.MeetingRecord) + "</pre>\n";
    h += "<h2>Working folder</h2>\n<pre>" + EscapeHtml(result.WorkingFolder) + "\n";
    for (const RunFile& f : result.Files) h += fmt::format("  {} ({} bytes)\n", EscapeHtml(f.Name), f.Size);
    h += "</pre>\n";
    h += fmt::format("<h2>Device journal ({} entries)</h2>\n<pre>", result.Journal.size());
    for (const auto& line : result.Journal) h += EscapeHtml(line) + "\n";
    h += "</pre>\n";
    h += fmt::format("<h2>Log ({} messages)</h2>\n<pre>", result.Log.size());
    for (const auto& line : result.Log) h += EscapeHtml(line) + "\n";
    h += "</pre>\n</body></html>\n";
    return h;
}

void WriteRunReport(const std::string& file, const std::string& html) {
    const std::string part = file + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << html;
    out.close();
    std::error_code ec;
    if (!out) {
        fs::remove(part, ec);
        throw std::runtime_error(file + ": the report cannot be written");
    }
    fs::rename(part, file, ec);
    if (ec) {
        const std::string reason = ec.message();
        fs::remove(part, ec);
        throw std::runtime_error(file + ": the report cannot be written (" + reason + ")");
    }
}

} // namespace OrvantoApp
