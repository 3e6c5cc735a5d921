/*
 * Supplies the time as 100-nanosecond UTC ticks with a local offset in minutes. Now returns the
 * value pinned by Fix while there is one, else reads the system clock; a mutex guards the pinned
 * value. TicksFromUtc depends on neither and converts a calendar date through DaysFromCivil.
 */
#include "platform/app/wall_clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace Platform {

namespace {

std::mutex g_fixedMutex;
std::optional<LocalDateTime> g_fixed;

// Days from 1970-01-01 to the given civil date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count to the previous year, which puts the leap day last.
    y -= m <= 2;
    // Rounds down for negative years too: -1 gives era -1, keeping yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year starting in March: 1 March gives 0, 1 January 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

int LocalOffsetMinutes(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
}

} // namespace

std::int64_t LocalDateTime::LocalTicks() const { return utcTicks + offsetMinutes * WallClock::k_TicksPerMinute; }

LocalDateTime WallClock::Now() {
    {
        std::lock_guard lock(g_fixedMutex);
        if (g_fixed) {
            return *g_fixed;
        }
    }
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    LocalDateTime result;
    result.utcTicks = k_UnixEpochTicks + sinceEpoch / 100;
    // Uses the same instant as the ticks, so both agree around a daylight-saving change.
    result.offsetMinutes = LocalOffsetMinutes(std::chrono::system_clock::to_time_t(now));
    return result;
}

void WallClock::Fix(LocalDateTime value) {
    std::lock_guard lock(g_fixedMutex);
    g_fixed = value;
}

void WallClock::Unfix() {
    std::lock_guard lock(g_fixedMutex);
    g_fixed.reset();
}

bool WallClock::IsFixed() {
    std::lock_guard lock(g_fixedMutex);
    return g_fixed.has_value();
}

std::int64_t WallClock::TicksFromUtc(int year, int month, int day, int hour, int minute, int second) {
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return k_UnixEpochTicks + days * k_TicksPerDay +
           (static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second) * k_TicksPerSecond;
}

} // namespace Platform
