#include "storage/meeting_info_handler.h"

#include "platform/async/fire_and_forget.h"
#include "platform/async/keyed_serial_queue.h"
#include "platform/log/log.h"
#include "storage/file_handler.h"
#include "storage/meeting_info.h"

using Platform::Log;

namespace Orvanto::XR {

namespace {

// Each operation is a load-change-save of the whole record; they take turns per path for their
// whole length, so that an end recording never saves over a record another one changed meanwhile
// (FileHandler's own queue only orders the single file steps).
Platform::KeyedSerialQueue& Turns() {
    static Platform::KeyedSerialQueue queue;
    return queue;
}

// Built outside the co_await expression: GCC 12 and co_await temporaries (platform/async/run_on_worker.h).
auto TurnFor(const std::string& filePath) { return Turns().Acquire(FileHandler::QueueKey(filePath)); }

Platform::Task<void> SaveStart(std::string filePath, DateTimeOffset start) {
    Log::Info("Saving meeting start time into " + filePath);
    auto turn = co_await TurnFor(filePath);
    MeetingInfo record(start, start);
    co_await FileHandler::SaveFileAsync(filePath, record);
}

Platform::Task<void> SaveLocationOnly(std::string filePath, Platform::LocationInfo locationData) {
    Log::Info("Saving meeting location into " + filePath);
    auto turn = co_await TurnFor(filePath);
    auto loaded = co_await FileHandler::LoadMeetingInfoAsync(filePath);
    if (!loaded) {
        Log::Error("<color=red>Meeting location not saved</color>");
        co_return;
    }
    auto record = std::move(*loaded);
    record.LocationInfo = LocationInfoHelper::FromReading(locationData);
    co_await FileHandler::SaveFileAsync(filePath, record);
}

} // namespace

void MeetingInfoHandler::SaveStartMeetingTime(std::string filePath, DateTimeOffset start) {
    Platform::FireAndForget(SaveStart(std::move(filePath), start), "MeetingInfoHandler.SaveStartMeetingTime");
}

Platform::Task<void> MeetingInfoHandler::SaveEndMeetingTime(std::string filePath, DateTimeOffset end,
                                                            Platform::LocationInfo locationData) {
    Log::Info("Saving meeting end time and location into " + filePath);
    auto turn = co_await TurnFor(filePath);
    auto loaded = co_await FileHandler::LoadMeetingInfoAsync(filePath);
    if (!loaded) {
        Log::Error("<color=red>Meeting end time not saved</color>");
        co_return;
    }
    auto record = std::move(*loaded);
    record.EndTime = end;
    record.LocationInfo = LocationInfoHelper::FromReading(locationData);
    co_await FileHandler::SaveFileAsync(filePath, record);
}

void MeetingInfoHandler::SaveLocation(std::string filePath, Platform::LocationInfo locationData) {
    Platform::FireAndForget(SaveLocationOnly(std::move(filePath), locationData), "MeetingInfoHandler.SaveLocation");
}

Platform::Task<void> MeetingInfoHandler::Flush(std::string filePath) { auto turn = co_await TurnFor(filePath); }

} // namespace Orvanto::XR
