#pragma once

// The hidden diagnostics switch: ten clicks of the button on its own object within Interval
// seconds of the click that opened the window switch the on-screen log label and the frame-time
// display together. The window is not restarted by the switch. An Interval that is not a number
// of seconds a time span holds (NaN, infinite, beyond about 29,000 years) is refused with an
// error before the first frame, and the default 10 seconds are used. Main thread only.

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

#include <cstdint>

namespace Platform {
class ComponentRegistry;
class Text;
} // namespace Platform

class ShowLogByClick : public Platform::Component {
public:
    Platform::Ref<Platform::Text> TxtLog;
    Platform::Ref<Platform::SceneObject> Fps;
    float Interval = 10.0f;

    void Start() override;
    void Action();

    int Count() const { return m_Count; }

    // Type "ShowLogByClick": fields "TxtLog", "Fps", "Interval"; operation "Action".
    static void Register(Platform::ComponentRegistry& registry);

private:
    int m_Count = 0;
    std::int64_t m_Interval = 0; // ticks, to the millisecond
    std::int64_t m_Last = 0;     // local ticks; 0 is the earliest date
};
