#pragma once

namespace Platform {

// The device screen. Main thread only.
class Screen {
public:
    // Values of SleepTimeout besides a number of seconds.
    static constexpr int k_NeverSleep = -1;
    static constexpr int k_SystemSetting = -2;

    static int Width();
    static int Height();
    static void SetResolution(int width, int height);

    // Seconds of inactivity before the screen dims, or k_NeverSleep / k_SystemSetting.
    static int SleepTimeout();
    static void SetSleepTimeout(int seconds);

    // Back to 1080 x 1920 with the system's sleep setting.
    static void Reset();
};

} // namespace Platform
