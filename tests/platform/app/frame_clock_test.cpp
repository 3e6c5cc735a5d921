/*
 * Drives the frame clock with hand-picked steps and checks its scaled, unscaled and per-level
 * times, then checks the wall clock's calendar arithmetic and its fixed readings. Both clocks are
 * shared by the whole process, so the fixtures put them back after a test. Frame time moves only
 * through Advance, which makes the expected sums exact or nearly so.
 */
#include "platform/app/frame_clock.h"

#include "platform/app/wall_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Platform;

class FrameClockTest : public ::testing::Test {
protected:
    void SetUp() override { FrameClock::Instance().Reset(); }
    void TearDown() override { FrameClock::Instance().Reset(); }
    FrameClock& clock = FrameClock::Instance();
};

TEST_F(FrameClockTest, AdvancesScaledAndUnscaledTime) {
    // Dt and Scale are the inputs; the rest is expected after the step, with both times running on
    // from row to row. In the second row 0.25 * 2 gives a delta of 0.5, so Time goes from 0.5 to
    // 1.0 while UnscaledTime reaches only 0.75.
    struct Step {
        float Dt;
        float Scale;
        float Delta;
        float Unscaled;
        double Time;
        double UnscaledTime;
    } steps[] = {
        {0.5f, 1.0f, 0.5f, 0.5f, 0.5, 0.5},
        {0.25f, 2.0f, 0.5f, 0.25f, 1.0, 0.75},
        {0.25f, 0.0f, 0.0f, 0.25f, 1.0, 1.0}, // paused: frame time stops, real time goes on
        {-1.0f, 1.0f, 0.0f, 0.0f, 1.0, 1.0},  // a clock jump backwards is an empty frame
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, 0.0f, 1.0, 1.0},
        {0.5f, -3.0f, 0.0f, 0.5f, 1.0, 1.5}, // negative scales count as zero
    };
    int frame = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(frame);
        // The scale must be set before Advance, as it applies to the step being taken.
        clock.SetTimeScale(s.Scale);
        clock.Advance(s.Dt);
        ++frame;
        EXPECT_FLOAT_EQ(clock.DeltaTime(), s.Delta);
        EXPECT_FLOAT_EQ(clock.UnscaledDeltaTime(), s.Unscaled);
        EXPECT_DOUBLE_EQ(clock.Time(), s.Time);
        EXPECT_DOUBLE_EQ(clock.UnscaledTime(), s.UnscaledTime);
        // Empty and paused frames count too.
        EXPECT_EQ(clock.FrameCount(), frame);
    }
}

TEST_F(FrameClockTest, LevelTimeRestartsOnSceneLoad) {
    clock.Advance(1.0f);
    clock.Advance(1.0f);
    EXPECT_DOUBLE_EQ(clock.TimeSinceLevelLoad(), 2.0);
    clock.ResetLevelTime();
    EXPECT_DOUBLE_EQ(clock.TimeSinceLevelLoad(), 0.0);
    clock.Advance(0.5f);
    EXPECT_DOUBLE_EQ(clock.TimeSinceLevelLoad(), 0.5);
    EXPECT_DOUBLE_EQ(clock.Time(), 2.5);
}

TEST_F(FrameClockTest, FixedStepMakesRunsReproducible) {
    clock.SetFixedStep(1.0f / 30.0f);
    // The fixed step replaces whatever is passed in, even 0 and 5 seconds, so four calls add up to
    // 4/30.
    for (float jitter : {0.01f, 0.2f, 0.0f, 5.0f}) clock.Advance(jitter);
    EXPECT_FLOAT_EQ(clock.UnscaledDeltaTime(), 1.0f / 30.0f);
    EXPECT_NEAR(clock.Time(), 4.0 / 30.0, 1e-6);

    clock.SetFixedStep(0.0f); // ignored: not a step
    clock.SetFixedStep(-1.0f);
    EXPECT_EQ(clock.FixedStep(), 1.0f / 30.0f);

    // Unlike zero, nullopt does remove the fixed step, and measured times count again.
    clock.SetFixedStep(std::nullopt);
    clock.Advance(0.2f);
    EXPECT_FLOAT_EQ(clock.DeltaTime(), 0.2f);
}

class WallClockTest : public ::testing::Test {
protected:
    void TearDown() override { WallClock::Unfix(); }
};

TEST_F(WallClockTest, TicksFromUtcMatchTheDotNetCalendar) {
    struct Case {
        int Y, M, D, h, m, s;
        // Ticks are 100 ns units since 0001-01-01. The leap day 2000-02-29 is day 730178, and
        // 730178 * 864000000000 gives the value in its row.
        std::int64_t Ticks;
    } cases[] = {
        {1, 1, 1, 0, 0, 0, 0},
        {1970, 1, 1, 0, 0, 0, WallClock::k_UnixEpochTicks},
        // 2020-01-01 12:00 at UTC+01:00 is stored as the ticks of 11:00 UTC: 0x08D78EA9BEEC7800.
        {2020, 1, 1, 11, 0, 0, 0x08D78EA9BEEC7800LL},
        {2000, 2, 29, 0, 0, 0, 630873792000000000LL},
        {2024, 12, 31, 23, 59, 59, 638712863990000000LL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WallClock::TicksFromUtc(c.Y, c.M, c.D, c.h, c.m, c.s), c.Ticks) << c.Y << "-" << c.M << "-" << c.D;
    }
}

TEST_F(WallClockTest, FixedValueIsReturnedUntilUnfixed) {
    const LocalDateTime fixed{WallClock::TicksFromUtc(2020, 1, 1, 11), 60};
    WallClock::Fix(fixed);
    EXPECT_TRUE(WallClock::IsFixed());
    EXPECT_EQ(WallClock::Now(), fixed);
    EXPECT_EQ(WallClock::Now().LocalTicks(), WallClock::TicksFromUtc(2020, 1, 1, 12));

    // Replaces the earlier fixed value without Unfix. Minus 330 minutes is 5 h 30 min back from
    // midnight, which crosses into the previous month.
    WallClock::Fix({WallClock::TicksFromUtc(2021, 6, 1), -330});
    EXPECT_EQ(WallClock::Now().LocalTicks(), WallClock::TicksFromUtc(2021, 5, 31, 18, 30));

    WallClock::Unfix();
    EXPECT_FALSE(WallClock::IsFixed());
    const LocalDateTime now = WallClock::Now();
    // A live reading: after 2024 and with an offset a real zone can have.
    EXPECT_GT(now.utcTicks, WallClock::TicksFromUtc(2024, 1, 1));
    EXPECT_LE(std::abs(now.offsetMinutes), 14 * 60);
}
