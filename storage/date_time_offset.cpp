/*
 * Converts a UTC instant with its local offset to text and to and from its NRBF record object.
 * Reading runs class check, member lookup and RangeError in that order and throws RecordError at
 * the first failure, so FromNrbf returns only values that RangeError accepts. The text shows local
 * time, while the record keeps the UTC ticks.
 */
#include "storage/date_time_offset.h"

#include "storage/record.h"

#include <cstdio>
#include <cstdlib>

namespace Orvanto::XR {

DateTimeOffset DateTimeOffset::Now() { return FromLocal(Platform::WallClock::Now()); }

DateTimeOffset DateTimeOffset::FromLocal(const Platform::LocalDateTime& local) {
    // The ticks are already UTC, so the offset is only stored beside them; LocalTicks adds it when
    // local time is needed.
    return {local.utcTicks, static_cast<std::int16_t>(local.offsetMinutes)};
}

std::string DateTimeOffset::ToString() const {
    // Civil date from days since 0001-01-01 (H. Hinnant's algorithm, shifted to the 0001 epoch).
    std::int64_t ticks = LocalTicks();
    std::int64_t days = ticks / Platform::WallClock::k_TicksPerDay;
    std::int64_t rest = ticks % Platform::WallClock::k_TicksPerDay;
    // Years are counted from March, which puts the leap day last. For 2020-01-01, days is 737424
    // and z 737730, so era is 5, doe 7245, yoe 19 and doy 306. That gives month index 10, which is
    // January, and day 1.
    std::int64_t z = days - 719162 + 719468; // to days since 0000-03-01
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * mp + 2) / 5 + 1;
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year:
    // 2019 becomes 2020 in the example.
    y += m <= 2;
    auto seconds = rest / Platform::WallClock::k_TicksPerSecond;
    auto fraction = rest % Platform::WallClock::k_TicksPerSecond;
    // The sign is printed apart from the digits: -330 gives "-05:30".
    int offset = std::abs(OffsetMinutes);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%07lld%c%02d:%02d", static_cast<long long>(y), m,
                  d, static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60), static_cast<long long>(fraction), OffsetMinutes < 0 ? '-' : '+',
                  offset / 60, offset % 60);
    return buffer;
}

Nrbf::ObjectPtr DateTimeOffset::ToNrbf() const {
    auto object = std::make_shared<Nrbf::Object>();
    object->ClassName = std::string(k_DateTimeOffsetClass);
    // The platform stores the UTC instant with kind "unspecified" (bits 62 and 63 clear).
    object->Members.push_back({"DateTime", Nrbf::MemberType::OfPrimitive(Nrbf::PrimitiveType::DateTime),
                               Nrbf::DateTime{static_cast<std::uint64_t>(UtcTicks) & Nrbf::DateTime::k_TicksMask}});
    object->Members.push_back({"OffsetMinutes", Nrbf::MemberType::OfPrimitive(Nrbf::PrimitiveType::Int16), OffsetMinutes});
    return object;
}

std::string DateTimeOffset::RangeError(const DateTimeOffset& value) {
    if (value.UtcTicks > k_MaxTicks) return "a System.DateTimeOffset holds a DateTime beyond year 9999";
    if (std::abs(value.OffsetMinutes) > k_MaxOffsetMinutes)
        return "a System.DateTimeOffset holds an offset of " + std::to_string(value.OffsetMinutes) + " minutes, beyond 14 hours";
    // The offset can push a valid instant out of range: UtcTicks 0 with -60 minutes falls before
    // year 1.
    if (value.LocalTicks() < 0 || value.LocalTicks() > k_MaxTicks)
        return "a System.DateTimeOffset holds a local time outside years 1 to 9999";
    return {};
}

DateTimeOffset DateTimeOffset::FromNrbf(const Nrbf::Object& object) {
    ExpectClass(object, k_DateTimeOffsetClass);
    const auto* dateTime = object.Find("DateTime");
    const auto* offset = object.Find("OffsetMinutes");
    // The stored type must match exactly; a member holding another type counts as missing.
    const auto* raw = dateTime ? std::get_if<Nrbf::DateTime>(&dateTime->Value) : nullptr;
    const auto* minutes = offset ? std::get_if<std::int16_t>(&offset->Value) : nullptr;
    if (!raw || !minutes) throw RecordError("a System.DateTimeOffset lacks its DateTime or OffsetMinutes");
    DateTimeOffset value{raw->Ticks(), *minutes};
    if (auto error = RangeError(value); !error.empty()) throw RecordError(error);
    return value;
}

} // namespace Orvanto::XR
