#include "ui/fps.h"

#include "platform/app/frame_clock.h"
#include "platform/scene/component_registry.h"
#include "platform/ui/text.h"

#include <fmt/format.h>

#include <cmath>
#include <span>
#include <string_view>

void FPS::Start() {
    auto* text = GetComponent<Platform::Text>();
    _text = text ? Platform::RefTo(text) : Platform::Ref<Platform::Text>();
}

void FPS::Update() {
    const float dt = Platform::FrameClock::Instance().UnscaledDeltaTime();
    // A frame of negative or non-finite length is left out, so that "nan ms" is never shown and
    // the average is not spoilt for good; a frame of no length has no rate of its own ("inf fps").
    if (!std::isfinite(dt) || dt < 0.0f || (dt == 0.0f && !AveragedPerSec)) return;
    if (AveragedPerSec) {
        _deltaTime += dt;
        _frames += 1;
        if (_deltaTime >= 1.0f) {
            Show(_deltaTime * 1000.0f / static_cast<float>(_frames), static_cast<float>(_frames) / _deltaTime);
            _deltaTime = 0.0f;
            _frames = 0;
        }
    } else {
        _deltaTime = dt;
        Show(dt * 1000.0f, 1.0f / dt);
    }
}

namespace {
// Formats into `out` and returns the length; the text is short, so a stack buffer holds it.
std::size_t FormatTo(std::span<char> out, float ms, float fps) {
    // Custom numeric formats round halves away from zero; printf's rounding would not.
    const double tenths = std::round(static_cast<double>(ms) * 10.0) / 10.0;
    const double whole = std::round(static_cast<double>(fps));
    return fmt::format_to_n(out.data(), out.size(), "{:.1f} ms ({:.0f} fps)", tenths, whole).size;
}
} // namespace

std::string FPS::Format(float ms, float fps) {
    char buffer[64];
    const std::size_t size = FormatTo(buffer, ms, fps);
    if (size <= sizeof buffer) return std::string(buffer, size);
    std::string text(size, '\0');
    FormatTo(text, ms, fps);
    return text;
}

void FPS::Show(float ms, float fps) {
    Platform::Text* text = _text.Get();
    // A frame so long that its milliseconds pass the float range shows nothing new.
    if (!text || !std::isfinite(ms) || !std::isfinite(fps)) return;
    // Only a changed text is set: at a steady frame rate the label stays as it is, with no new string.
    char buffer[64];
    const std::size_t size = FormatTo(buffer, ms, fps);
    if (size <= sizeof buffer && text->GetText() == std::string_view(buffer, size)) return;
    text->SetText(Format(ms, fps));
}

void FPS::Register(Platform::ComponentRegistry& registry) {
    registry.Register<FPS>("FPS").Field("AveragedPerSec", &FPS::AveragedPerSec);
}
