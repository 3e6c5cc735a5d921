#pragma once

#include "platform/async/task.h"
#include "storage/date_time_offset.h"
#include "storage/location_reading.h"

#include <string>

namespace Orvanto::XR {

// Writes the meeting record file. The operations on one path run one after another, in call
// order (FileHandler's per-path queue), so a start that is still being written when the end
// recording begins is finished first. Main thread only.
class MeetingInfoHandler {
public:
    // Replaces the file by a start record (end equal to start, no location). Not awaited: a
    // failure is logged as an unhandled error.
    static void SaveStartMeetingTime(std::string filePath, DateTimeOffset start);

    // Loads the record, sets its end and location, saves it. No file: logs the not-saved error and
    // completes. Fails when the file holds another class or cannot be read or written.
    static Platform::Task<void> SaveEndMeetingTime(std::string filePath, DateTimeOffset end,
                                                   LocationReading locationData);

    // Like the end recording but keeps both times. Not awaited.
    static void SaveLocation(std::string filePath, LocationReading locationData);
};

} // namespace Orvanto::XR
