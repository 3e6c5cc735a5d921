#pragma once

#include "platform/app/wall_clock.h"
#include "storage/nrbf/nrbf_object.h"

#include <cstdint>
#include <string>

namespace Orvanto::XR {

// The platform's date-and-offset value as the record files hold it (System.DateTimeOffset): the
// instant in UTC as 100 ns ticks since 0001-01-01 and the local offset from UTC in minutes.
struct DateTimeOffset {
    static constexpr std::int64_t k_MaxTicks = 3'155'378'975'999'999'999LL; // 9999-12-31 23:59:59.9999999
    static constexpr int k_MaxOffsetMinutes = 14 * 60;

    std::int64_t UtcTicks = 0;
    std::int16_t OffsetMinutes = 0;

    // The device's current local time (Platform::WallClock). Any thread.
    static DateTimeOffset Now();
    static DateTimeOffset FromLocal(const Platform::LocalDateTime& local);
    std::int64_t LocalTicks() const { return UtcTicks + std::int64_t{OffsetMinutes} * 600'000'000LL; }
    // Local time with its offset, e.g. "2020-01-01T12:00:00.0000000+01:00".
    std::string ToString() const;

    // Why the platform type cannot hold `value` (ticks or offset out of range), or "" when it can.
    static std::string RangeError(const DateTimeOffset& value);

    Nrbf::ObjectPtr ToNrbf() const;
    // Throws RecordError for a value the platform type cannot hold (ticks or offset out of range).
    static DateTimeOffset FromNrbf(const Nrbf::Object& object);

    bool operator==(const DateTimeOffset&) const = default;
};

} // namespace Orvanto::XR
