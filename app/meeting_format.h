#pragma once

// A decoded meeting record in words and as JSON: one form for the run summary and for
// `orvanto-viewer records show`.

#include "storage/meeting_info.h"

#include <nlohmann/json.hpp>

#include <string>

namespace OrvantoApp {

enum class MeetingTextForm {
    // One line: "StartTime 2026-…, EndTime 2026-…, LocationInfo Longitude 14.4378 Latitude …"
    Line,
    // One member a line, each indented two spaces, dates with their UTC ticks and offset.
    Members,
};

std::string MeetingRecordText(const Orvanto::XR::MeetingInfo& record, MeetingTextForm form);

// {"StartTime": {"ticks", "offsetMinutes", "local"}, "EndTime": {...}, "LocationInfo": null or
// {"Longitude", "Latitude", "HorizontalAccuracy", "VerticalAccuracy"}}; each float as the
// shortest number that reads back as the same float.
nlohmann::ordered_json MeetingRecordJson(const Orvanto::XR::MeetingInfo& record);

// The shortest text that reads back as the same float.
std::string FloatText(float value);

} // namespace OrvantoApp
