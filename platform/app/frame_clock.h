#pragma once

#include <cstdint>
#include <optional>

namespace Platform {

// Frame time as behaviours see it. The scene runtime calls Advance once per frame before any
// Update; everything else only reads. Main thread only.
class FrameClock {
public:
    static FrameClock& Instance();

    // Starts a new frame that lasted `dt` real seconds (or the fixed step, when one is set).
    void Advance(float dt);
    // Called when a scene is loaded: TimeSinceLevelLoad restarts from zero.
    void ResetLevelTime();

    // Scaled duration of the current frame, in seconds.
    float DeltaTime() const { return m_DeltaTime; }
    // Duration of the current frame regardless of the time scale.
    float UnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    // Scaled time since start.
    double Time() const { return m_Time; }
    double UnscaledTime() const { return m_UnscaledTime; }
    // Scaled time since the last scene load.
    double TimeSinceLevelLoad() const { return m_Time - m_LevelLoadTime; }
    // Number of frames advanced since start.
    std::int64_t FrameCount() const { return m_FrameCount; }

    float TimeScale() const { return m_TimeScale; }
    // Negative scales are taken as zero (time does not run backwards).
    void SetTimeScale(float scale);

    // Every frame then lasts exactly `step` seconds whatever Advance is given, for reproducible
    // runs; nullopt returns to the given durations. Non-positive steps are ignored.
    void SetFixedStep(std::optional<float> step);
    std::optional<float> FixedStep() const { return m_FixedStep; }

    // Back to the state at start (time zero, scale one, no fixed step). For tests and the host.
    void Reset();

private:
    FrameClock() = default;

    float m_DeltaTime = 0.0f;
    float m_UnscaledDeltaTime = 0.0f;
    double m_Time = 0.0;
    double m_UnscaledTime = 0.0;
    double m_LevelLoadTime = 0.0;
    std::int64_t m_FrameCount = 0;
    float m_TimeScale = 1.0f;
    std::optional<float> m_FixedStep;
};

} // namespace Platform
