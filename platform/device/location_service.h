#pragma once

#include <optional>
#include <vector>

namespace Platform {

enum class LocationServiceStatus { Stopped, Initializing, Running, Failed };

const char* ToString(LocationServiceStatus status);

// One reading of the device position. All zero when nothing was ever read.
struct LocationInfo {
    float Latitude = 0.0f;
    float Longitude = 0.0f;
    float Altitude = 0.0f;
    float HorizontalAccuracy = 0.0f;
    float VerticalAccuracy = 0.0f;
    double Timestamp = 0.0; // seconds since 1970-01-01 UTC

    bool operator==(const LocationInfo&) const = default;
};

// What the simulated device does once the service is started. Times are seconds of unscaled
// frame time since Start.
struct LocationScript {
    struct Fix {
        float At = 0.0f;
        LocationInfo Reading; // a zero Timestamp is filled in from the wall clock
    };
    bool EnabledByUser = true;
    float InitializationSeconds = 1.0f;
    // Whether the service fails once initialised (no satellite, no provider).
    bool Fails = false;
    std::vector<Fix> Fixes;
};

// The device location service: Start, status over time, last reading, Stop. Start and Stop are
// recorded in the device journal ("location service started (accuracy 10 m, distance filter
// 10 m)", "location service stopped"). Status
// and readings advance with the frame clock. Main thread only.
class LocationService {
public:
    static LocationService& Instance();

    // Starts the service; a call while it is initialising or running changes nothing. A service
    // the user has switched off fails after the initialisation time.
    void Start(float desiredAccuracyInMeters = 10.0f, float updateDistanceInMeters = 10.0f);
    // Stops it; the last reading stays readable.
    void Stop();

    bool IsEnabledByUser() const { return m_Script.EnabledByUser; }
    LocationServiceStatus Status();
    // The last reading the service delivered (kept after Stop); zeros when none.
    LocationInfo LastData();

    // Simulation control (host and tests). Takes effect at the next Start.
    void SetScript(LocationScript script);
    // Stopped, no reading, the default script (one fixed position after one second).
    void ResetSimulation();

private:
    LocationService();
    void Advance();

    LocationScript m_Script;
    bool m_Started = false;
    double m_StartTime = 0.0;
    double m_StartWallSeconds = 0.0;
    float m_UpdateDistance = 0.0f;
    std::size_t m_NextFix = 0;
    std::optional<LocationInfo> m_Last;
};

} // namespace Platform
