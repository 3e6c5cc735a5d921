/*
 * Turns a decoded meeting record into text, on one line or with one member a line, and into an
 * ordered JSON object. Both pass their floats through FloatText, so neither shows the extra digits
 * a float gains when widened to double. A record without a location gets an explicit null in each
 * form.
 */
#include "app/meeting_format.h"

#include <charconv>

namespace OrvantoApp {

using Orvanto::XR::DateTimeOffset;
using Orvanto::XR::LocationInfoHelper;

namespace {

// Goes through the text because a float widened directly keeps its rounding error: 0.1f would
// print as 0.10000000149011612, while "0.1" read as a double prints as 0.1.
nlohmann::ordered_json Number(float value) { return nlohmann::ordered_json(std::stod(FloatText(value))); }

nlohmann::ordered_json Json(const DateTimeOffset& d) {
    return {{"ticks", d.UtcTicks}, {"offsetMinutes", d.OffsetMinutes}, {"local", d.ToString()}};
}

std::string Members(const DateTimeOffset& d) {
    return d.ToString() + " (UTC ticks " + std::to_string(d.UtcTicks) + ", offset " + std::to_string(d.OffsetMinutes) + " min)";
}

std::string Location(const LocationInfoHelper& l, const char* separator) {
    return "Longitude " + FloatText(l.Longitude) + separator + "Latitude " + FloatText(l.Latitude) + separator +
           "HorizontalAccuracy " + FloatText(l.HorizontalAccuracy) + separator + "VerticalAccuracy " +
           FloatText(l.VerticalAccuracy);
}

} // namespace

// to_chars writes no terminating zero, so the string ends at the returned pointer; 32 characters
// are more than the shortest form of a float needs.
std::string FloatText(float value) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string MeetingRecordText(const Orvanto::XR::MeetingInfo& record, MeetingTextForm form) {
    switch (form) {
    case MeetingTextForm::Line:
        return "StartTime " + record.StartTime.ToString() + ", EndTime " + record.EndTime.ToString() + ", LocationInfo " +
               (record.LocationInfo ? Location(*record.LocationInfo, " ") : std::string("null"));
    case MeetingTextForm::Members:
        return "  StartTime: " + Members(record.StartTime) + "\n  EndTime: " + Members(record.EndTime) +
               "\n  LocationInfo: " + (record.LocationInfo ? Location(*record.LocationInfo, ", ") : std::string("null")) + "\n";
    }
    // Reached when the value matches no case above.
    return {};
}

nlohmann::ordered_json MeetingRecordJson(const Orvanto::XR::MeetingInfo& record) {
    // LocationInfo starts as null so that its key is present, and last, either way; the assignment
    // below replaces the value in place.
    nlohmann::ordered_json out{
        {"StartTime", Json(record.StartTime)}, {"EndTime", Json(record.EndTime)}, {"LocationInfo", nullptr}};
    if (record.LocationInfo) {
        const LocationInfoHelper& l = *record.LocationInfo;
        out["LocationInfo"] = {{"Longitude", Number(l.Longitude)},
                               {"Latitude", Number(l.Latitude)},
                               {"HorizontalAccuracy", Number(l.HorizontalAccuracy)},
                               {"VerticalAccuracy", Number(l.VerticalAccuracy)}};
    }
    return out;
}

} // namespace OrvantoApp
