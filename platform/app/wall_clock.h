#pragma once

#include <cstdint>
#include <optional>

namespace Platform {

// A local date and time: the UTC instant in .NET-style ticks (100 ns since 0001-01-01 00:00 UTC)
// and the local offset from UTC in minutes.
struct LocalDateTime {
    std::int64_t utcTicks = 0;
    int offsetMinutes = 0;

    // Ticks of the local wall-clock reading (UTC ticks plus the offset).
    std::int64_t LocalTicks() const;

    bool operator==(const LocalDateTime&) const = default;
};

// The device's calendar clock. Fix() pins it for reproducible runs. Any thread.
class WallClock {
public:
    static constexpr std::int64_t k_TicksPerSecond = 10'000'000;
    static constexpr std::int64_t k_TicksPerMinute = 60 * k_TicksPerSecond;
    static constexpr std::int64_t k_TicksPerDay = 24LL * 60 * k_TicksPerMinute;
    // Ticks from 0001-01-01 to 1970-01-01.
    static constexpr std::int64_t k_UnixEpochTicks = 621'355'968'000'000'000LL;

    // The current local date and time (the fixed one, when fixed).
    static LocalDateTime Now();
    static void Fix(LocalDateTime value);
    static void Unfix();
    static bool IsFixed();

    // Ticks of a proleptic-Gregorian UTC date and time; used by tests and fixtures.
    static std::int64_t TicksFromUtc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
};

} // namespace Platform
