/*
 * Counts clicks against a time window and, on the tenth, flips the label, with Fps taking the
 * label's new state instead of flipping its own, so the two cannot drift apart.
 */
#include "ui/show_log_by_click.h"

#include "platform/app/wall_clock.h"
#include "platform/scene/component_registry.h"
#include "platform/ui/text.h"
#include "ui/own_button.h"

#include <cmath>

void ShowLogByClick::Start() {
    // Rounded to whole milliseconds before scaling to ticks: 10.0 becomes 10000. Changing Interval
    // after this has no effect.
    m_Interval = std::llround(static_cast<double>(Interval) * 1000.0) * (Platform::WallClock::k_TicksPerSecond / 1000);
    Orvanto::Detail::ListenToOwnButton(*this, "ShowLogByClick", &ShowLogByClick::Action);
}

void ShowLogByClick::Action() {
    const std::int64_t now = Platform::WallClock::Now().LocalTicks();
    // A click exactly Interval after the opening one still counts.
    if (now > m_Last + m_Interval) {
        m_Count = 0;
        m_Last = now;
    }
    ++m_Count;
    if (m_Count < 10) return;
    Platform::Text* log = TxtLog.Get();
    // Without a label, Fps is only ever switched on.
    const bool show = log ? !log->Enabled() : true;
    if (log) log->SetEnabled(show);
    if (Platform::SceneObject* fps = Fps.Get()) fps->SetActive(show);
    m_Count = 0;
}

void ShowLogByClick::Register(Platform::ComponentRegistry& registry) {
    registry.Register<ShowLogByClick>("ShowLogByClick")
        .Field("TxtLog", &ShowLogByClick::TxtLog)
        .Field("Fps", &ShowLogByClick::Fps)
        .Field("Interval", &ShowLogByClick::Interval)
        .Operation("Action", &ShowLogByClick::Action);
}
