/*
 * Turns scenario JSON into typed device steps, then carries them out or checks their outcome.
 * Parsing and running are separate phases: ParseDeviceStep checks keys and value types through the
 * reader, and the run functions rely on that when they read the step without checking again. Each
 * RunDeviceStep overload returns a failure text or nothing, so the caller decides how a failure
 * ends the run. The two expectation steps only read, one from the device journal and one from a
 * file in the working folder.
 */
#include "app/simulator/device_steps.h"

#include "controller/game_manager.h"
#include "platform/app/device_journal.h"
#include "platform/async/main_thread_queue.h"
#include "platform/device/installed_apps.h"
#include "platform/json/json_reader.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/record_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>

namespace OrvantoApp {

namespace {

using nlohmann::json;

// CheckRecord treats whatever is not one of the first three as VerticalAccuracy, so a key added
// here needs its own branch there.
const std::set<std::string> k_LocationKeys = {"Latitude", "Longitude", "HorizontalAccuracy", "VerticalAccuracy"};

// An absent key counts as true, so an expectJournal step without "recorded" expects the entry to
// be present.
bool Flag(const Platform::Json::Reader& r, const json& step, const char* key, const std::string& pointer) {
    const json* value = r.Find(step, key);
    return value ? r.Bool(*value, Platform::Json::Child(pointer, key)) : true;
}

// Lets through only the keys and JSON types that CheckRecord can read. A key accepted here but not
// handled there would be taken for LocationInfo.
void CheckRecordValues(const Platform::Json::Reader& r, const json& values, const std::string& pointer) {
    // An empty object is refused because it would compare nothing and pass for any readable
    // record.
    if (!values.is_object() || values.empty()) r.Fail(pointer, "expected an object of record values");
    for (const auto& [key, value] : values.items()) {
        const std::string at = Platform::Json::Child(pointer, key);
        if (key == "StartTime" || key == "EndTime") {
            if (!value.is_string()) r.Fail(at, "expected a date as the records tool prints it");
        } else if (key == "LocationInfo") {
            // Null asks for a record without a location, so there are no fields to check.
            if (value.is_null()) continue;
            r.Keys(
                value, at, [](std::string_view field) { return k_LocationKeys.contains(std::string(field)); },
                "not a field of LocationInfo");
            for (const auto& [field, number] : value.items()) r.Float(number, Platform::Json::Child(at, field));
        } else {
            r.Fail(at, "not a field of the meeting record");
        }
    }
}

// A missing or undecodable file ends the check at once. After that the mismatches are collected,
// so a single failure names them all.
std::optional<std::string> CheckRecord(const Steps::ExpectRecord& step, const std::string& workingFolder) {
    const std::string path = (std::filesystem::path(workingFolder) / step.File).string();
    if (!RecordFiles::Exists(path)) return step.File + " is not in the working folder " + workingFolder;
    Orvanto::XR::MeetingInfo record;
    // Reading, decoding and conversion all sit inside the try, so an exception from any of them
    // becomes this step's failure text.
    try {
        record = Orvanto::XR::MeetingInfo::FromNrbf(
            *Nrbf::Read(RecordFiles::ReadAll(path, RecordFiles::k_RecordFileCap), Orvanto::XR::RecordSchema()).Root);
    } catch (const std::exception& e) {
        return step.File + " is not a meeting record: " + e.what();
    }
    std::string wrong;
    // Two mismatches read as "meeting.info: StartTime is A, expected B; LocationInfo is null".
    auto note = [&](const std::string& what) { wrong += (wrong.empty() ? "" : "; ") + what; };
    for (const auto& [key, value] : step.Values.items()) {
        if (key == "StartTime" || key == "EndTime") {
            // Dates are compared as text, so the same instant written with another offset is a
            // mismatch.
            const std::string actual = (key == "StartTime" ? record.StartTime : record.EndTime).ToString();
            if (actual != value.get<std::string>())
                note(fmt::format("{} is {}, expected {}", key, actual, value.get<std::string>()));
            continue;
        }
        // LocationInfo
        if (value.is_null()) {
            if (record.LocationInfo) note("LocationInfo is set, expected null");
            continue;
        }
        // This has to come before the dereference below. One note stands for all the fields the
        // step asked about.
        if (!record.LocationInfo) {
            note("LocationInfo is null");
            continue;
        }
        const auto& l = *record.LocationInfo;
        for (const auto& [field, number] : value.items()) {
            const float actual = field == "Latitude"             ? l.Latitude
                                 : field == "Longitude"          ? l.Longitude
                                 : field == "HorizontalAccuracy" ? l.HorizontalAccuracy
                                                                 : l.VerticalAccuracy;
            // Stored as 32-bit floats: compare as the record holds them.
            const float want = number.get<float>();
            // The comparison is exact, with no tolerance: 0.1 in the scenario matches a stored
            // 0.1f only because it was narrowed first.
            if (actual != want) note(fmt::format("LocationInfo.{} is {}, expected {}", field, actual, want));
        }
    }
    if (wrong.empty()) return std::nullopt;
    return step.File + ": " + wrong;
}

} // namespace

std::optional<StepAction> ParseDeviceStep(const Platform::Json::Reader& r, const json& j, const std::string& kind,
                                          const std::string& p) {
    // Every kind shares "do" and "time", so the callers list only the keys of their own.
    auto keys = [&](std::initializer_list<std::string_view> allowed) {
        r.Keys(
            j, p,
            [&](std::string_view key) {
                return key == "do" || key == "time" || std::find(allowed.begin(), allowed.end(), key) != allowed.end();
            },
            "not a key of a \"" + kind + "\" step");
    };
    if (kind == "mainApp") {
        keys({"installed"});
        return Steps::MainApp{r.Bool(r.Require(j, "installed", p), p + "/installed")};
    }
    if (kind == "returnToMainApp") {
        keys({});
        return Steps::ReturnToMainApp{};
    }
    if (kind == "expectJournal") {
        keys({"entry", "recorded"});
        Steps::ExpectJournal step{r.Text(r.Require(j, "entry", p), p + "/entry")};
        step.Recorded = Flag(r, j, "recorded", p);
        return step;
    }
    if (kind == "expectRecord") {
        keys({"file", "values"});
        Steps::ExpectRecord step{r.String(r.Require(j, "file", p), p + "/file"), {}};
        // A name inside the working folder: nothing absolute and nothing that climbs out of it.
        const std::filesystem::path name(step.File);
        bool climbs = false;
        // Whole path parts are compared: "a/../b.info" is refused although it would stay inside,
        // while "..info" is an ordinary name.
        for (const auto& part : name) climbs = climbs || part == "..";
        if (step.File.empty() || name.is_absolute() || climbs)
            r.Fail(p + "/file", "expected a file name inside the working folder");
        const json& values = r.Require(j, "values", p);
        CheckRecordValues(r, values, p + "/values");
        step.Values = values;
        return step;
    }
    return std::nullopt;
}

// Sets the Android and iOS ids together, so the step means the same on either platform. Without a
// controller the regular ids are used, not the test ones.
void SetMainAppInstalled(const Orvanto::AR::GameManager* controller, bool installed) {
    const Orvanto::AR::MainAppSettings defaults;
    const bool testing = controller && controller->Testing;
    Platform::InstalledApps::SetInstalled(testing ? defaults.MainAppIdAndroidTest : defaults.MainAppIdAndroid,
                                          testing ? defaults.MainAppIdiOSTest : defaults.MainAppIdiOS, installed);
}

std::optional<std::string> RunDeviceStep(const Steps::MainApp& step, const DeviceStepContext& context) {
    // Testing is read when the step runs, so a later change of it does not move the installed
    // state to the other ids.
    SetMainAppInstalled(context.Controller, step.Installed);
    return std::nullopt;
}

// Starts the return and keeps running main-thread work until the task completes or ten seconds of
// real time have passed.
std::optional<std::string> RunDeviceStep(const Steps::ReturnToMainApp&, const DeviceStepContext& context) {
    if (!context.Controller) return std::string("there is no GameManager to return through");
    const Platform::Task<void> task = context.Controller->BackToOVTApp();
    // The meeting write runs on a worker; simulated time waits for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The queue is run here because this thread is busy waiting: work posted to it would otherwise
    // stay put, and a task depending on that work could not complete.
    while (!task.IsCompleted() && std::chrono::steady_clock::now() < deadline)
        Platform::MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(5));
    // Settling comes before the last look at the task, so a return that completes during it still
    // counts. Settle may be unset, and calling an empty std::function throws.
    if (context.Settle) context.Settle();
    if (!task.IsCompleted()) return std::string("the return to the main app did not finish within 10 s");
    return std::nullopt;
}

// Matches by substring against all journal lines, whenever they were written.
std::optional<std::string> RunDeviceStep(const Steps::ExpectJournal& step, const DeviceStepContext&) {
    const auto lines = Platform::DeviceJournal::Instance().Lines();
    bool found = false;
    for (const auto& line : lines) found = found || line.find(step.Entry) != std::string::npos;
    // Covers both directions: found and wanted, or absent and unwanted. Past this line the two
    // differ, so found alone tells which message fits.
    if (found == step.Recorded) return std::nullopt;
    if (found) return "the device journal has an entry containing \"" + step.Entry + "\"";
    std::string what = "no entry of the device journal contains \"" + step.Entry + "\"";
    // The empty case is tested first because back() on an empty list is undefined.
    what += lines.empty() ? " (the journal is empty)" : " (last: \"" + lines.back() + "\")";
    return what;
}

std::optional<std::string> RunDeviceStep(const Steps::ExpectRecord& step, const DeviceStepContext& context) {
    return CheckRecord(step, context.WorkingFolder);
}

} // namespace OrvantoApp
