/*
 * Scaled and unscaled time are two sums that Advance moves together, so all readers within a frame
 * see the same values.
 */
#include "platform/app/frame_clock.h"

#include <cmath>

namespace Platform {

FrameClock& FrameClock::Instance() {
    static FrameClock clock;
    return clock;
}

void FrameClock::Advance(float dt) {
    if (m_FixedStep) {
        dt = *m_FixedStep;
    }
    // A negative or broken duration (clock jump) counts as an empty frame.
    if (!std::isfinite(dt) || dt < 0.0f) {
        dt = 0.0f;
    }
    m_UnscaledDeltaTime = dt;
    // At scale 0.5 a 0.02 s frame adds 0.01 to m_Time and 0.02 to m_UnscaledTime; at scale 0 only
    // the unscaled time and the frame count move on.
    m_DeltaTime = dt * m_TimeScale;
    m_UnscaledTime += dt;
    m_Time += m_DeltaTime;
    ++m_FrameCount;
}

void FrameClock::ResetLevelTime() { m_LevelLoadTime = m_Time; }

void FrameClock::SetTimeScale(float scale) { m_TimeScale = (std::isfinite(scale) && scale > 0.0f) ? scale : 0.0f; }

void FrameClock::SetFixedStep(std::optional<float> step) {
    // A rejected step leaves an earlier fixed step in force.
    if (step && !(std::isfinite(*step) && *step > 0.0f)) {
        return;
    }
    m_FixedStep = step;
}

void FrameClock::Reset() { *this = FrameClock(); }

} // namespace Platform
