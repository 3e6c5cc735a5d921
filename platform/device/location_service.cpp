/*
 * Simulates a location service by replaying scripted fixes against the frame clock. Nothing runs
 * in the background: status is computed from the time since Start whenever it is asked for, and
 * due fixes are taken in when LastData or Stop calls Advance. The last accepted reading outlives
 * Stop and a new Start.
 */
#include "platform/device/location_service.h"

#include "platform/app/device_journal.h"
#include "platform/app/frame_clock.h"
#include "platform/app/wall_clock.h"

#include <cmath>
#include <fmt/format.h>

namespace Platform {

namespace {

LocationScript DefaultScript() {
    LocationScript script;
    LocationScript::Fix fix;
    fix.At = 1.0f;
    // Prague, where the viewer's maker sits; a plausible phone fix.
    fix.Reading = {50.0755f, 14.4378f, 235.0f, 8.0f, 12.0f, 0.0};
    script.Fixes.push_back(fix);
    return script;
}

// Great-circle distance in metres.
double DistanceMeters(const LocationInfo& a, const LocationInfo& b) {
    constexpr double k_EarthRadius = 6371000.0;
    constexpr double k_Rad = 3.14159265358979323846 / 180.0;
    const double dLat = (b.Latitude - a.Latitude) * k_Rad;
    const double dLon = (b.Longitude - a.Longitude) * k_Rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.Latitude * k_Rad) * std::cos(b.Latitude * k_Rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push h slightly above 1, where asin would give NaN. One degree of latitude
    // comes to about 111,195 m.
    return 2 * k_EarthRadius * std::asin(std::sqrt(std::min(1.0, h)));
}

} // namespace

const char* ToString(LocationServiceStatus status) {
    switch (status) {
    case LocationServiceStatus::Stopped: return "Stopped";
    case LocationServiceStatus::Initializing: return "Initializing";
    case LocationServiceStatus::Running: return "Running";
    case LocationServiceStatus::Failed: return "Failed";
    }
    return "Stopped";
}

LocationService& LocationService::Instance() {
    static LocationService service;
    return service;
}

LocationService::LocationService() : m_Script(DefaultScript()) {}

// The journal entry is written even when the call is then ignored. A failed service may be started
// again, which replays the script from its first fix.
void LocationService::Start(float desiredAccuracyInMeters, float updateDistanceInMeters) {
    DeviceJournal::Instance().Record(
        "LocationStart", fmt::format("accuracy {} m, distance filter {} m", desiredAccuracyInMeters, updateDistanceInMeters));
    if (m_Started && Status() != LocationServiceStatus::Failed) {
        return;
    }
    m_Started = true;
    m_StartTime = FrameClock::Instance().UnscaledTime();
    const auto now = WallClock::Now();
    m_StartWallSeconds =
        static_cast<double>(now.utcTicks - WallClock::k_UnixEpochTicks) / static_cast<double>(WallClock::k_TicksPerSecond);
    // A negative or NaN distance becomes 0, which lets every due fix through.
    m_UpdateDistance = updateDistanceInMeters > 0.0f ? updateDistanceInMeters : 0.0f;
    m_NextFix = 0;
}

void LocationService::Stop() {
    DeviceJournal::Instance().Record("LocationStop");
    if (m_Started) {
        // Must precede clearing m_Started, because Advance does nothing once Status reports
        // Stopped.
        Advance(); // readings due before the stop still count
    }
    m_Started = false;
}

// With 1 s of initialization, 0.5 s gives Initializing and 1.0 s already gives Running or Failed.
LocationServiceStatus LocationService::Status() {
    if (!m_Started) {
        return LocationServiceStatus::Stopped;
    }
    const double elapsed = FrameClock::Instance().UnscaledTime() - m_StartTime;
    if (elapsed < m_Script.InitializationSeconds) {
        return LocationServiceStatus::Initializing;
    }
    if (m_Script.Fails || !m_Script.EnabledByUser) {
        return LocationServiceStatus::Failed;
    }
    return LocationServiceStatus::Running;
}

// Takes fixes in list order, so one with a late At holds back those behind it. Fixes due during
// initialization are delivered once the service runs.
void LocationService::Advance() {
    if (Status() != LocationServiceStatus::Running) {
        return;
    }
    const double elapsed = FrameClock::Instance().UnscaledTime() - m_StartTime;
    while (m_NextFix < m_Script.Fixes.size() && m_Script.Fixes[m_NextFix].At <= elapsed) {
        const auto& fix = m_Script.Fixes[m_NextFix++];
        LocationInfo reading = fix.Reading;
        if (reading.Timestamp == 0.0) {
            // Stamped with the time the fix was due, not the time it was polled: a start at 1000 s
            // and At = 1 give 1001.
            reading.Timestamp = m_StartWallSeconds + fix.At;
        }
        // Like the device, deliver a new position only once it moved by the update distance.
        if (!m_Last || DistanceMeters(*m_Last, reading) >= m_UpdateDistance) {
            // A fix that is too close is used up but leaves m_Last alone, so small moves add up.
            // With a 10 m filter and fixes 6 m and 12 m from the last reading, the first is
            // skipped and the second delivered.
            m_Last = reading;
        }
    }
}

LocationInfo LocationService::LastData() {
    if (m_Started) {
        Advance();
    }
    return m_Last.value_or(LocationInfo());
}

void LocationService::SetScript(LocationScript script) { m_Script = std::move(script); }

void LocationService::ResetSimulation() {
    m_Script = DefaultScript();
    m_Started = false;
    m_StartTime = 0.0;
    m_StartWallSeconds = 0.0;
    m_UpdateDistance = 0.0f;
    m_NextFix = 0;
    m_Last.reset();
}

} // namespace Platform
