#include "ui/fps.h"

#include "platform/app/frame_clock.h"
#include "platform/scene/component_registry.h"
#include "platform/ui/text.h"

#include <fmt/format.h>

#include <cmath>

void FPS::Start() {
    auto* text = GetComponent<Platform::Text>();
    _text = text ? Platform::RefTo(text) : Platform::Ref<Platform::Text>();
}

void FPS::Update() {
    const float dt = Platform::FrameClock::Instance().UnscaledDeltaTime();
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

std::string FPS::Format(float ms, float fps) {
    // Custom numeric formats round halves away from zero; printf's rounding would not.
    const double tenths = std::round(static_cast<double>(ms) * 10.0) / 10.0;
    const double whole = std::round(static_cast<double>(fps));
    return fmt::format("{:.1f} ms ({:.0f} fps)", tenths, whole);
}

void FPS::Show(float ms, float fps) {
    if (Platform::Text* text = _text.Get()) text->SetText(Format(ms, fps));
}

void FPS::Register(Platform::ComponentRegistry& registry) {
    registry.Register<FPS>("FPS").Field("AveragedPerSec", &FPS::AveragedPerSec);
}
