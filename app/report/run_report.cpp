/*
 * Turns a finished run into one HTML page held in a string, and writes such a page to disk. The
 * page is built by appending to a single string from top to bottom, so the order of the statements
 * is the order of the sections. Raw text goes through EscapeHtml once on its way in, and picture
 * bytes go through Base64 into data URIs. Pictures are matched to steps and to the timeline by
 * their Reason prefix, Frame and step index. Building has no side effects, and only WriteRunReport
 * touches the file system.
 */
#include "app/report/run_report.h"

#include "app/simulator/viewer_events.h"
#include "platform/fs/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

namespace OrvantoApp {

// Takes three bytes at a time as one 24-bit number and emits it as four 6-bit digits. Empty input
// gives an empty string.
std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char k_Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, which is the exact
    // final length.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes past the end count as zero bits, so a short last group still forms a full number.
        // The single byte 0x4D becomes 0x4D0000, whose first two digits are 19 and 16, giving
        // "TQ==".
        const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? std::uint32_t(bytes[i + 1]) << 8 : 0u) |
                                (i + 2 < bytes.size() ? std::uint32_t(bytes[i + 2]) : 0u);
        out += k_Digits[(n >> 18) & 63];
        out += k_Digits[(n >> 12) & 63];
        // The third digit needs a second byte and the fourth a third one; padding stands where
        // that byte does not exist.
        out += i + 1 < bytes.size() ? k_Digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? k_Digits[n & 63] : '=';
    }
    return out;
}

// Works on single characters in one pass, so the ampersands it adds are not escaped again. Calling
// it twice on the same text would: "<" becomes "&lt;", then "&amp;lt;". Both quote marks are
// covered, so the result also fits inside a quoted attribute, as Figure needs for alt.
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

// The class names here are the ones the markup below writes, such as failed-step and
// failed-picture, so rename them in both places.
constexpr const char* k_Style = R"(
body { font-family: "DejaVu Sans", sans-serif; margin: 24px; color: #222; background: #f6f6f4; }
h1 { font-size: 22px; margin-bottom: 4px; } h2 { font-size: 17px; margin-top: 28px; border-bottom: 1px solid #ccc; }
.meta { color: #555; font-size: 13px; }
.passed { color: #187a35; font-weight: bold; } .failed { color: #b3261e; font-weight: bold; } .done { color: #555; }
table { border-collapse: collapse; font-size: 13px; } td, th { padding: 3px 10px; text-align: left; vertical-align: top; }
tr.event td, tr.step td { border-top: 1px solid #e2e2e2; } .frame { color: #777; font-variant-numeric: tabular-nums; }
table.summary th { color: #555; font-weight: normal; }
tr.step.failed-step td { background: #fdecea; }
.screen { color: #0b57d0; } .state { color: #6a3d9a; }
figure { display: inline-block; margin: 8px 12px 8px 0; } figure img { width: 220px; border-radius: 18px; border: 6px solid #111; display: block; }
tr.step figure { margin: 2px 0; } tr.step figure img { width: 140px; border-width: 4px; border-radius: 12px; }
figure.failed-picture img { border-color: #b3261e; outline: 4px solid #b3261e; }
figure.failed-picture figcaption { color: #b3261e; font-weight: bold; }
figcaption { font-size: 12px; color: #444; margin-top: 4px; }
pre { background: #fff; border: 1px solid #ddd; padding: 10px; font-size: 12px; overflow-x: auto; white-space: pre-wrap; }
)";

// Takes the caption as raw text and escapes it for both the alt attribute and the visible line. A
// record without image bytes still gets its caption, and the file name follows only when there is
// one.
std::string Figure(const SnapshotRecord& r, const std::string& caption, bool failed) {
    std::string h = failed ? "<figure class=\"failed-picture\">" : "<figure>";
    if (!r.Png.empty()) h += "<img alt=\"" + EscapeHtml(caption) + "\" src=\"data:image/png;base64," + Base64(r.Png) + "\">";
    h += "<figcaption>" + EscapeHtml(caption) + (r.File.empty() ? "" : " &middot; " + EscapeHtml(r.File)) +
         "</figcaption></figure>";
    return h;
}

// The index of the step that failed, from "step 4 (expectState): ..."; nothing for a run that
// passed or failed outside a step.
std::optional<std::size_t> FailedStep(const RunResult& result) {
    // The 5 characters skipped below are the length of "step ", so parsing starts at the number.
    if (result.Passed || !result.Failure.starts_with("step ")) return std::nullopt;
    std::size_t index = 0;
    const char* begin = result.Failure.data() + 5;
    const auto [end, ec] = std::from_chars(begin, result.Failure.data() + result.Failure.size(), index);
    // A space must follow the digits: "step 4 (expectState)" gives 4, while "step 4:" gives
    // nothing. Reading *end is valid even when the digits run to the end of the text, because a
    // std::string is followed by a null character.
    if (ec != std::errc() || end == begin || *end != ' ') return std::nullopt;
    return index;
}

} // namespace

const char* RunReportStyle() { return k_Style; }

std::string RunReportHtml(const RunResult& result, const std::vector<SnapshotRecord>& snapshots, const RunReportInfo& info) {
    // The policy admits images only as data URIs and styles only inline, so a picture linked by
    // file name would not be displayed.
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
                    "style-src 'unsafe-inline'\"><title>Orvanto viewer run</title><style>";
    h += k_Style;
    h += "</style></head><body>\n<h1>Orvanto viewer run</h1>\n";
    if (!info.Description.empty()) h += "<p>" + EscapeHtml(info.Description) + "</p>\n";

    // Escapes the items but not the separator, which is therefore given as HTML, such as an arrow
    // entity. An empty list reads "none".
    auto join = [](const std::vector<std::string>& items, const char* separator) {
        std::string text;
        for (const auto& item : items) text += (text.empty() ? "" : separator) + EscapeHtml(item);
        return text.empty() ? std::string("none") : text;
    };
    const std::optional<std::size_t> failedStep = FailedStep(result);
    std::size_t expectations = 0, actions = 0;
    // The conditional yields the counter itself, not a copy, so the += lands on one of the two.
    for (const StepRecord& step : result.Steps) (step.Kind.starts_with("expect") ? expectations : actions) += 1;
    // Maps a step's index to its picture, read from reasons like "step-12". A later record with
    // the same index replaces the earlier one. The pointers lead into the caller's vector, which
    // stays unchanged during the call.
    std::map<std::size_t, const SnapshotRecord*> stepPictures;
    for (const SnapshotRecord& r : snapshots) {
        std::size_t index = 0;
        if (r.Reason.starts_with("step-") &&
            std::from_chars(r.Reason.data() + 5, r.Reason.data() + r.Reason.size(), index).ec == std::errc())
            stepPictures[index] = &r;
    }

    // The summary: what ran, and how it ended.
    h += "<table class=\"summary\" id=\"summary\">\n";
    // The name is escaped here but the value is inserted as it is, so callers must escape any raw
    // text in it first.
    auto row = [&](const std::string& name, const std::string& valueHtml) {
        h += "<tr><th>" + EscapeHtml(name) + "</th><td>" + valueHtml + "</td></tr>\n";
    };
    row("result", result.Passed ? "<span class=\"passed\">passed</span>"
                                : "<span class=\"failed\">FAILED: " + EscapeHtml(result.Failure) + "</span>");
    row("platform", EscapeHtml(info.Platform));
    row("scenario", EscapeHtml(info.Scenario));
    for (const auto& [name, value] : info.Facts) row(name, EscapeHtml(value));
    row("frames", fmt::format("{} ({:.3f} s)", result.Frames, result.Time));
    row("steps", fmt::format("{} done: {} acting, {} expectations{}", result.Steps.size(), actions, expectations,
                             failedStep ? fmt::format("; step {} failed", *failedStep) : std::string()));
    row("states", "<span class=\"state\">" + join(result.States, " &rarr; ") + "</span>");
    row("screens", "<span class=\"screen\">" + join(result.Screens, ", ") + "</span>");
    row("pictures", info.Renderer.empty() ? std::string("none (run with --snapshots or --report to take them)")
                                          : fmt::format("{} by {}", snapshots.size(), EscapeHtml(info.Renderer)));
    h += "</table>\n";

    // Every step, in order, with its result and the picture it left.
    h += "<h2>Steps</h2>\n<table id=\"steps\">\n<tr><th>#</th><th>frame</th><th>step</th><th>what it did</th><th>result</th>"
         "<th>picture</th></tr>\n";
    // Snapshot records already given to a step. Two snapshot steps in one frame thus get the first
    // and second matching pictures instead of both getting the first.
    std::set<const SnapshotRecord*> used;
    for (const StepRecord& step : result.Steps) {
        const bool failed = failedStep && *failedStep == step.Index;
        const bool expectation = step.Kind.starts_with("expect");
        std::string verdict = failed        ? "<span class=\"failed\">FAILED: " + EscapeHtml(result.Failure) + "</span>"
                              : expectation ? std::string("<span class=\"passed\">passed</span>")
                                            : std::string("<span class=\"done\">done</span>");
        std::string picture;
        // A picture taken after the step takes precedence. A snapshot step without one falls back
        // to its own record, and the insert into the set comes last in that test so that only a
        // real match is claimed.
        if (const auto it = stepPictures.find(step.Index); it != stepPictures.end())
            picture = Figure(*it->second, failed ? "failed here" : fmt::format("after step {}", step.Index), failed);
        else if (step.Kind == "snapshot")
            // The step's own picture: the next one of its frame that it asked for.
            for (const SnapshotRecord& r : snapshots)
                if (r.Frame == step.Frame && r.Reason.starts_with("snapshot-") && used.insert(&r).second) {
                    // Drops the 9 characters of "snapshot-", leaving the rest of the reason as the
                    // caption.
                    picture = Figure(r, r.Reason.substr(9), false);
                    break;
                }
        // The verdict and the picture are already HTML and must not be escaped again.
        h += fmt::format("<tr class=\"step{}\"><td class=\"frame\">{}</td><td class=\"frame\">{}</td><td>{}</td><td>{}</td>"
                         "<td>{}</td><td>{}</td></tr>\n",
                         failed ? " failed-step" : "", step.Index, step.Frame, EscapeHtml(step.Kind), EscapeHtml(step.What),
                         verdict, picture);
    }
    if (result.Steps.empty()) h += "<tr><td colspan=\"6\">no steps</td></tr>\n";
    h += "</table>\n";

    // The timeline: events and the screens' pictures in frame order; a picture after the events of its frame.
    h += "<h2>Timeline</h2>\n<table id=\"timeline\">\n<tr><th>frame</th><th>time</th><th>what happened</th></tr>\n";
    // Step pictures are left out because the steps table shows them; snapshot pictures can appear
    // in both tables.
    std::vector<const SnapshotRecord*> screens;
    for (const SnapshotRecord& r : snapshots)
        if (!r.Reason.starts_with("step-")) screens.push_back(&r);
    std::size_t e = 0, s = 0;
    while (e < result.Events.size() || s < screens.size()) {
        // Merges two lists that must each be in ascending frame order. On a tie the event goes
        // first: events at frames 10 and 12 with a picture at 10 come out as event 10, picture 10,
        // event 12. When this is false, a picture is certain to remain, so indexing screens below
        // is valid.
        const bool takeEvent = e < result.Events.size() && (s >= screens.size() || result.Events[e].Frame <= screens[s]->Frame);
        if (takeEvent) {
            const RunEvent& ev = result.Events[e++];
            const bool screen = ViewerEvents::IsScreen(ev.Name);
            h += fmt::format(
                "<tr class=\"event\"><td class=\"frame\">{}</td><td class=\"frame\">{:.3f} s</td><td{}>{}</td></tr>\n", ev.Frame,
                ev.Time, screen ? " class=\"screen\"" : "", EscapeHtml(ev.Describe()));
            continue;
        }
        // Consecutive pictures share one row.
        const int frame = screens[s]->Frame;
        h += fmt::format("<tr><td class=\"frame\">{}</td><td class=\"frame\">{:.3f} s</td><td>", frame, screens[s]->Time);
        // The first picture always matches its own frame, so s advances at least once and the
        // outer loop ends.
        for (; s < screens.size() && screens[s]->Frame == frame; ++s) h += Figure(*screens[s], screens[s]->Reason, false);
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
    try {
        // Only a std::system_error is reworded into the message below; other exceptions pass
        // through unchanged.
        Platform::Fs::ReplaceAtomically(file, std::vector<std::uint8_t>(html.begin(), html.end()));
    } catch (const std::system_error& e) {
        throw std::runtime_error(file + ": the report cannot be written: " + e.code().message());
    }
}

} // namespace OrvantoApp
