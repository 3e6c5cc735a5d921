#include "platform/app/frame_clock.h"

#include <cmath>

namespace Platform {

FrameClock& FrameClock::Instance()
{
    static FrameClock clock;
    return clock;
}

void FrameClock::Advance(float dt)
{
    if (m_fixedStep) {
        dt = *m_fixedStep;
    }
    // A negative or broken duration (clock jump) counts as an empty frame.
    if (!std::isfinite(dt) || dt < 0.0f) {
        dt = 0.0f;
    }
    m_unscaledDeltaTime = dt;
    m_deltaTime = dt * m_timeScale;
    m_unscaledTime += dt;
    m_time += m_deltaTime;
    ++m_frameCount;
}

void FrameClock::ResetLevelTime()
{
    m_levelLoadTime = m_time;
}

void FrameClock::SetTimeScale(float scale)
{
    m_timeScale = (std::isfinite(scale) && scale > 0.0f) ? scale : 0.0f;
}

void FrameClock::SetFixedStep(std::optional<float> step)
{
    if (step && !(std::isfinite(*step) && *step > 0.0f)) {
        return;
    }
    m_fixedStep = step;
}

void FrameClock::Reset()
{
    *this = FrameClock();
}

} // namespace Platform
