/*
 * Runs the simulated location service against scripted fixes and checks its status and last
 * reading as frame time advances. A test sets a script, starts the service and then moves the
 * frame clock; no real time passes. The service, both clocks and the journal are shared by the
 * whole process, so the fixture resets them around each test. Readings are stamped from the wall
 * clock, which is fixed so that the stamps can be compared exactly.
 */
#include "platform/device/location_service.h"

#include "platform/app/frame_clock.h"
#include "platform/app/wall_clock.h"
#include "platform/device/device_journal.h"
#include "platform/device/device_simulation.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Platform;

namespace {

class LocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDeviceSimulation();
        FrameClock::Instance().Reset();
        // This instant must stay the same as k_Jan2020Unix, because the expected timestamps are
        // built from that constant.
        WallClock::Fix({WallClock::TicksFromUtc(2020, 1, 1, 11), 60});
    }
    void TearDown() override {
        ResetDeviceSimulation();
        FrameClock::Instance().Reset();
        WallClock::Unfix();
    }
    // A reference to the one shared instance, so a script or reading left here would reach the
    // next test without the resets.
    LocationService& service = LocationService::Instance();
};

LocationInfo At(float lat, float lon) {
    LocationInfo info;
    info.Latitude = lat;
    info.Longitude = lon;
    info.HorizontalAccuracy = 5.0f;
    info.VerticalAccuracy = 3.0f;
    return info;
}

// Midnight is 1577836800, and 11 hours add 39600 seconds.
constexpr double k_Jan2020Unix = 1577876400.0; // 2020-01-01 11:00 UTC

} // namespace

TEST_F(LocationTest, StatusOverTime) {
    struct Case {
        const char* Name;
        bool Enabled;
        bool Fails;
        std::vector<LocationServiceStatus> Expected; // before start, then after each 0.5 s frame
    } cases[] = {
        {"running",
         true,
         false,
         {LocationServiceStatus::Stopped, LocationServiceStatus::Initializing, LocationServiceStatus::Initializing,
          LocationServiceStatus::Running, LocationServiceStatus::Running}},
        {"no fix",
         true,
         true,
         {LocationServiceStatus::Stopped, LocationServiceStatus::Initializing, LocationServiceStatus::Initializing,
          LocationServiceStatus::Failed, LocationServiceStatus::Failed}},
        {"switched off by the user",
         false,
         false,
         {LocationServiceStatus::Stopped, LocationServiceStatus::Initializing, LocationServiceStatus::Initializing,
          LocationServiceStatus::Failed, LocationServiceStatus::Failed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        service.ResetSimulation();
        LocationScript script;
        script.EnabledByUser = c.Enabled;
        script.Fails = c.Fails;
        script.InitializationSeconds = 1.0f;
        service.SetScript(script);
        // Five states are collected: before the start, right after it, and at 0.5, 1.0 and 1.5 s.
        // With 1.0 s of initialisation the outcome first shows in the fourth, for success and
        // failure alike.
        std::vector<LocationServiceStatus> seen{service.Status()};
        service.Start(10.0f, 10.0f);
        seen.push_back(service.Status());
        for (int i = 0; i < 3; ++i) {
            FrameClock::Instance().Advance(0.5f);
            seen.push_back(service.Status());
        }
        EXPECT_EQ(seen, c.Expected);
        service.Stop();
        EXPECT_EQ(service.Status(), LocationServiceStatus::Stopped);
    }
}

TEST_F(LocationTest, ReadingsArriveOverTimeAndStayAfterStop) {
    LocationScript script;
    script.InitializationSeconds = 0.5f;
    script.Fixes = {{1.0f, At(50.0f, 14.0f)}, {2.0f, At(50.001f, 14.0f)}};
    service.SetScript(script);

    EXPECT_EQ(service.LastData(), LocationInfo()); // all zero before any reading
    service.Start(10.0f, 10.0f);
    // 0.75 s lies between the end of initialisation at 0.5 s and the first fix at 1.0 s, which
    // shows that running does not yet mean having a reading.
    FrameClock::Instance().Advance(0.75f);
    EXPECT_EQ(service.Status(), LocationServiceStatus::Running);
    EXPECT_EQ(service.LastData(), LocationInfo()); // running, no fix yet
    FrameClock::Instance().Advance(0.25f);
    LocationInfo first = service.LastData();
    EXPECT_FLOAT_EQ(first.Latitude, 50.0f);
    EXPECT_FLOAT_EQ(first.HorizontalAccuracy, 5.0f);
    EXPECT_DOUBLE_EQ(first.Timestamp, k_Jan2020Unix + 1.0); // from the wall clock at start
    FrameClock::Instance().Advance(1.0f);
    EXPECT_FLOAT_EQ(service.LastData().Latitude, 50.001f); // ~111 m away: delivered

    service.Stop();
    // Time after the stop must change neither the status nor the last reading.
    FrameClock::Instance().Advance(10.0f);
    EXPECT_EQ(service.Status(), LocationServiceStatus::Stopped);
    EXPECT_FLOAT_EQ(service.LastData().Latitude, 50.001f);
    EXPECT_EQ(
        DeviceJournal::Instance().Lines(),
        (std::vector<std::string>{"location service started (accuracy 10 m, distance filter 10 m)", "location service stopped"}));
}

TEST_F(LocationTest, MovesShorterThanTheUpdateDistanceAreNotDelivered) {
    LocationScript script;
    script.InitializationSeconds = 0.0f;
    // A degree of latitude is about 111 km, so the second fix lies about 1.1 m from the first,
    // below the 10 m update distance, and the third about 22 m from it, above.
    script.Fixes = {{0.0f, At(50.0f, 14.0f)}, {1.0f, At(50.00001f, 14.0f)}, {2.0f, At(50.0002f, 14.0f)}};
    service.SetScript(script);
    service.Start(10.0f, 10.0f);
    FrameClock::Instance().Advance(1.0f);
    EXPECT_FLOAT_EQ(service.LastData().Latitude, 50.0f); // ~1 m move ignored
    FrameClock::Instance().Advance(1.0f);
    EXPECT_FLOAT_EQ(service.LastData().Latitude, 50.0002f); // ~22 m move delivered
}

TEST_F(LocationTest, StartWhileRunningChangesNothingAndARestartInitialisesAgain) {
    LocationScript script;
    script.InitializationSeconds = 1.0f;
    script.Fixes = {{1.0f, At(1.0f, 2.0f)}};
    service.SetScript(script);
    service.Start();
    FrameClock::Instance().Advance(0.5f);
    // Had this call begun again, only 0.5 s of the 1.0 s would have passed at the check below and
    // the status would still be Initializing.
    service.Start(); // does not restart the initialisation
    FrameClock::Instance().Advance(0.5f);
    EXPECT_EQ(service.Status(), LocationServiceStatus::Running);
    EXPECT_FLOAT_EQ(service.LastData().Longitude, 2.0f);

    service.Stop();
    service.Start();
    // No frame time has passed since the second start, so the earlier initialisation is not
    // carried over.
    EXPECT_EQ(service.Status(), LocationServiceStatus::Initializing);
    EXPECT_FLOAT_EQ(service.LastData().Longitude, 2.0f); // the old reading is still the last one
}
