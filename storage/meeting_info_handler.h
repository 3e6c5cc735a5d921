#pragma once

#include "platform/async/task.h"
#include "platform/device/location_service.h"
#include "storage/date_time_offset.h"

#include <string>

namespace Orvanto::XR {

// Writes the meeting record file. The operations on one path run one after another, each whole
// (load, change, save), in call order: a start still being written when the end recording begins
// is finished first, and two end recordings never both start from the same old record. An
// operation that finds its path free runs its first steps inside the call. Main thread only.
class MeetingInfoHandler {
public:
    // Replaces the file by a start record (end equal to start, no location). Not awaited: a
    // failure is logged as an unhandled error.
    static void SaveStartMeetingTime(std::string filePath, DateTimeOffset start);

    // Loads the record, sets its end and location, saves it. No file: logs the not-saved error and
    // completes. Fails when the file holds another class or cannot be read or written.
    static Platform::Task<void> SaveEndMeetingTime(std::string filePath, DateTimeOffset end, Platform::LocationInfo locationData);

    // Like the end recording but keeps both times. Not awaited.
    static void SaveLocation(std::string filePath, Platform::LocationInfo locationData);

    // Completes once every operation started on `filePath` before this call has finished (at once
    // when none is under way); for a host that must not exit before the record is written.
    static Platform::Task<void> Flush(std::string filePath);
};

} // namespace Orvanto::XR
