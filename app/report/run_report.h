#pragma once

// The run report: one HTML page that needs nothing else (pictures inline as data URIs, styles
// inline, no scripts; its content policy forbids anything else), read from top to bottom: a
// summary table, then every step with its frame, what it did and its result, with the picture the
// step left on the screen (a failed step's marked), then the timeline of events and screen
// pictures, the meeting record, the working folder, the device journal and the log.

#include "app/simulator/simulator.h"
#include "app/simulator/snapshots.h"

#include <string>
#include <vector>

namespace OrvantoApp {

struct RunReportInfo {
    std::string Platform;
    std::string Scenario;
    std::string Description;
    std::string Renderer; // empty: no pictures were taken
    // More rows for the summary table (what a model run loaded), in order.
    std::vector<std::pair<std::string, std::string>> Facts;
};

std::string RunReportHtml(const RunResult& result, const std::vector<SnapshotRecord>& snapshots, const RunReportInfo& info);
// Writes it atomically; throws std::runtime_error ("FILE: the report cannot be written: REASON").
void WriteRunReport(const std::string& file, const std::string& html);

// The page style the run report and the suite's index page share.
const char* RunReportStyle();

std::string Base64(const std::vector<std::uint8_t>& bytes);
std::string EscapeHtml(std::string_view text);

} // namespace OrvantoApp
