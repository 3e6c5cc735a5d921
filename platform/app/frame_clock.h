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
    float DeltaTime() const { return m_deltaTime; }
    // Duration of the current frame regardless of the time scale.
    float UnscaledDeltaTime() const { return m_unscaledDeltaTime; }
    // Scaled time since start.
    double Time() const { return m_time; }
    double UnscaledTime() const { return m_unscaledTime; }
    // Scaled time since the last scene load.
    double TimeSinceLevelLoad() const { return m_time - m_levelLoadTime; }
    // Number of frames advanced since start.
    std::int64_t FrameCount() const { return m_frameCount; }

    float TimeScale() const { return m_timeScale; }
    // Negative scales are taken as zero (time does not run backwards).
    void SetTimeScale(float scale);

    // Every frame then lasts exactly `step` seconds whatever Advance is given, for reproducible
    // runs; nullopt returns to the given durations. Non-positive steps are ignored.
    void SetFixedStep(std::optional<float> step);
    std::optional<float> FixedStep() const { return m_fixedStep; }

    // Back to the state at start (time zero, scale one, no fixed step). For tests and the host.
    void Reset();

private:
    FrameClock() = default;

    float m_deltaTime = 0.0f;
    float m_unscaledDeltaTime = 0.0f;
    double m_time = 0.0;
    double m_unscaledTime = 0.0;
    double m_levelLoadTime = 0.0;
    std::int64_t m_frameCount = 0;
    float m_timeScale = 1.0f;
    std::optional<float> m_fixedStep;
};

} // namespace Platform
