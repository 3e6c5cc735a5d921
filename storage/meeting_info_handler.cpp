#include "storage/meeting_info_handler.h"

#include "platform/async/fire_and_forget.h"
#include "platform/log/log.h"
#include "storage/file_handler.h"
#include "storage/meeting_info.h"

using Platform::Log;

namespace Orvanto::XR {

namespace {

Platform::Task<void> SaveStart(std::string filePath, DateTimeOffset start) {
    Log::Info("Saving meeting start time into " + filePath);
    MeetingInfo record(start, start);
    co_await FileHandler::SaveFileAsync(filePath, record);
}

Platform::Task<void> SaveLocationOnly(std::string filePath, LocationReading locationData) {
    Log::Info("Saving meeting location into " + filePath);
    auto loaded = co_await FileHandler::LoadFileAsync(filePath);
    if (!loaded) {
        Log::Error("<color=red>Meeting location not saved</color>");
        co_return;
    }
    auto record = MeetingInfo::FromNrbf(*loaded);
    record.LocationInfo = LocationInfoHelper::FromReading(locationData);
    co_await FileHandler::SaveFileAsync(filePath, record);
}

} // namespace

void MeetingInfoHandler::SaveStartMeetingTime(std::string filePath, DateTimeOffset start) {
    Platform::FireAndForget(SaveStart(std::move(filePath), start), "MeetingInfoHandler.SaveStartMeetingTime");
}

Platform::Task<void> MeetingInfoHandler::SaveEndMeetingTime(std::string filePath, DateTimeOffset end,
                                                            LocationReading locationData) {
    Log::Info("Saving meeting end time and location into " + filePath);
    auto loaded = co_await FileHandler::LoadFileAsync(filePath);
    if (!loaded) {
        Log::Error("<color=red>Meeting end time not saved</color>");
        co_return;
    }
    auto record = MeetingInfo::FromNrbf(*loaded);
    record.EndTime = end;
    record.LocationInfo = LocationInfoHelper::FromReading(locationData);
    co_await FileHandler::SaveFileAsync(filePath, record);
}

void MeetingInfoHandler::SaveLocation(std::string filePath, LocationReading locationData) {
    Platform::FireAndForget(SaveLocationOnly(std::move(filePath), locationData), "MeetingInfoHandler.SaveLocation");
}

} // namespace Orvanto::XR
