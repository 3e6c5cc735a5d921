#pragma once

#include "storage/date_time_offset.h"
#include "storage/location_info_helper.h"
#include "storage/record.h"

#include <optional>

namespace Orvanto::XR {

// The meeting record of "meeting.info": when the meeting started and ended, and where the device
// was at the end.
class MeetingInfo : public Record {
public:
    MeetingInfo() = default;
    MeetingInfo(DateTimeOffset startTime, DateTimeOffset endTime) : StartTime(startTime), EndTime(endTime) {}

    DateTimeOffset StartTime;
    DateTimeOffset EndTime;
    std::optional<LocationInfoHelper> LocationInfo; // absent until an end is recorded

    Nrbf::Object ToNrbf() const override;
    // Throws RecordError when `object` is not a MeetingInfo or holds values it cannot.
    static MeetingInfo FromNrbf(const Nrbf::Object& object);

    bool operator==(const MeetingInfo&) const = default;
};

} // namespace Orvanto::XR
