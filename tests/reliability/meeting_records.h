#pragma once

// The meeting records the crash test writes and checks: record number i says which i it is, so a
// file read after a kill tells which save it holds, and whether it is whole.
//   even i: a start record, start = end = Time(i), no location;
//   odd i:  the end of start i - 1: start = Time(i - 1), end = Time(i), location (i, -i, 3, 4).

#include "platform/device/location_service.h"
#include "storage/meeting_info.h"

#include <cstdint>
#include <optional>

namespace Reliability {

inline constexpr std::int64_t k_BaseTicks = 638'000'000'000'000'000LL; // a day in 2022
inline constexpr std::int64_t k_TicksPerRecord = 10'000'000LL;         // one second
inline constexpr std::int16_t k_Offset = 60;

inline Orvanto::XR::DateTimeOffset Time(long i) { return {k_BaseTicks + i * k_TicksPerRecord, k_Offset}; }

inline Platform::LocationInfo Reading(long i) {
    Platform::LocationInfo r{};
    r.Longitude = static_cast<float>(i);
    r.Latitude = static_cast<float>(-i);
    r.Altitude = 12;
    r.HorizontalAccuracy = 3;
    r.VerticalAccuracy = 4;
    return r;
}

inline Orvanto::XR::MeetingInfo Expected(long i) {
    if (i % 2 == 0) return {Time(i), Time(i)};
    Orvanto::XR::MeetingInfo record(Time(i - 1), Time(i));
    record.LocationInfo = Orvanto::XR::LocationInfoHelper(static_cast<float>(i), static_cast<float>(-i), 3, 4);
    return record;
}

// The number of the record, when `record` is exactly one of the records above.
inline std::optional<long> NumberOf(const Orvanto::XR::MeetingInfo& record) {
    auto base = record.LocationInfo ? record.EndTime : record.StartTime;
    long i = static_cast<long>((base.UtcTicks - k_BaseTicks) / k_TicksPerRecord);
    if (i < 0 || !(Expected(i) == record)) return std::nullopt;
    return i;
}

} // namespace Reliability
