#pragma once

// The run report: one HTML file that needs nothing else (pictures inline as data URIs, styles
// inline, no scripts). A timeline of the frames with the steps' states, screens and events, the
// pictures at their frames, then the meeting record, the device journal and the log.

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
};

std::string RunReportHtml(const RunResult& result, const std::vector<SnapshotRecord>& snapshots, const RunReportInfo& info);
// Writes it atomically; throws std::runtime_error ("FILE: the report cannot be written: REASON").
void WriteRunReport(const std::string& file, const std::string& html);

std::string Base64(const std::vector<std::uint8_t>& bytes);
std::string EscapeHtml(std::string_view text);

} // namespace OrvantoApp
