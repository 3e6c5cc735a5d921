/*
 * Turns a run of button clicks into a switch of two displays. Start fixes the window length in
 * ticks and hooks Action to the button; Action counts each call and flips the displays on the
 * tenth. A change of Interval after Start leaves the window as it was.
 */
#include "ui/show_log_by_click.h"

#include "platform/app/wall_clock.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/ui/text.h"
#include "ui/own_button.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace {
// The longest window a tick count holds, in whole seconds (about 29,000 years).
constexpr double k_MaxIntervalSeconds =
    static_cast<double>(std::numeric_limits<std::int64_t>::max() / Platform::WallClock::k_TicksPerSecond);
constexpr float k_DefaultInterval = 10.0f;
} // namespace

void ShowLogByClick::Start() {
    double seconds = Interval;
    if (!(std::abs(seconds) <= k_MaxIntervalSeconds)) { // NaN fails the comparison too
        Platform::Log::Error(fmt::format("ShowLogByClick on {}: Interval {} is not a length of time in seconds up to {}; "
                                         "{} seconds are used",
                                         GameObject().Name(), Interval, k_MaxIntervalSeconds, k_DefaultInterval));
        seconds = k_DefaultInterval;
    }
    // Rounded to whole milliseconds before scaling to ticks: 0.0126 s becomes 13 ms.
    m_Interval = std::llround(seconds * 1000.0) * (Platform::WallClock::k_TicksPerSecond / 1000);
    Orvanto::Detail::ListenToOwnButton(*this, "ShowLogByClick", &ShowLogByClick::Action);
}

void ShowLogByClick::Action() {
    const std::int64_t now = Platform::WallClock::Now().LocalTicks();
    // Both times are dates, so their difference cannot overflow where m_Last + m_Interval could.
    if (now - m_Last > m_Interval) {
        // With 10 seconds, clicks at 0 s and 9 s share a window; one at 11 s opens a new one and
        // counts as 1.
        m_Count = 0;
        m_Last = now;
    }
    ++m_Count;
    if (m_Count < 10) return;
    Platform::Text* log = TxtLog.Get();
    // The label's state decides for both, so they end up alike even if they differed before.
    const bool show = log ? !log->Enabled() : true;
    if (log) log->SetEnabled(show);
    if (Platform::SceneObject* fps = Fps.Get()) fps->SetActive(show);
    // m_Last stays, so ten more clicks in the same window switch again.
    m_Count = 0;
}

void ShowLogByClick::Register(Platform::ComponentRegistry& registry) {
    registry.Register<ShowLogByClick>("ShowLogByClick")
        .Field("TxtLog", &ShowLogByClick::TxtLog)
        .Field("Fps", &ShowLogByClick::Fps)
        .Field("Interval", &ShowLogByClick::Interval)
        .Operation("Action", &ShowLogByClick::Action);
}
