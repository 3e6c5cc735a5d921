#pragma once

#include "storage/date_time_offset.h"
#include "storage/location_info_helper.h"
#include "storage/record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Orvanto::XR {

// The meeting file's name in the working folder.
inline constexpr const char* k_MeetingFileName = "meeting.info";

// The meeting record of "meeting.info": when the meeting started and ended, and where the device
// was at the end.
class MeetingInfo : public Record {
public:
    MeetingInfo() = default;
    MeetingInfo(DateTimeOffset startTime, DateTimeOffset endTime) : StartTime(startTime), EndTime(endTime) {}

    DateTimeOffset StartTime;
    DateTimeOffset EndTime;
    std::optional<LocationInfoHelper> LocationInfo; // absent until an end is recorded

    // The whole meeting file in one step: the fixed framing copied, the values written between;
    // byte for byte what Nrbf::Write(ToNrbf()) gives.
    std::vector<std::uint8_t> Encode() const override;
    // Decodes a whole file: the fast path, or the full reader whenever the bytes are not the fast
    // path's framing or hold a value the full reader refuses. Throws Nrbf::FormatError or RecordError.
    static MeetingInfo Decode(std::span<const std::uint8_t> bytes);
    // The fast path alone: the record when the bytes are the framing that the main app's serializer
    // and ours write, with values in range; nothing otherwise (then only the full reader can tell).
    static std::optional<MeetingInfo> DecodeFast(std::span<const std::uint8_t> bytes);

    Nrbf::Object ToNrbf() const override;
    // Throws RecordError when `object` is not a MeetingInfo or holds values it cannot.
    static MeetingInfo FromNrbf(const Nrbf::Object& object);

    bool operator==(const MeetingInfo&) const = default;
};

} // namespace Orvanto::XR
