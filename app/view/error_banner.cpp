/*
 * Adds a red panel and white text to a frame's interface items, sized from the frame and the
 * length of the text. Empty text adds nothing.
 */
#include "app/view/error_banner.h"

#include "platform/graphics/frame_scene.h"

#include <algorithm>

namespace OrvantoApp {

void AddErrorBanner(Platform::Graphics::FrameScene& frame, const std::string& text, float scale) {
    if (text.empty()) return;
    const float w = static_cast<float>(frame.Width), h = static_cast<float>(frame.Height);
    // Screen rectangles go up from the bottom: the banner sits under the top edge, clear of the
    // viewer's information line.
    const float pixel = std::max(12.0f, 40.0f * scale);
    // Estimates 34 bytes to a line, plus one spare: 68 bytes give 3 lines. The limits of 2 and 6
    // bound the panel's height.
    const float lines = std::clamp(static_cast<float>(text.size()) / 34.0f + 1.0f, 2.0f, 6.0f);
    Platform::Graphics::FrameScene::UiItem rect;
    rect.Rect.Min = {0.03f * w, 0.86f * h - lines * pixel * 1.25f};
    rect.Rect.Max = {0.97f * w, 0.86f * h};
    rect.Rect.Color = {0.70f, 0.10f, 0.10f, 0.92f};
    rect.Rect.CornerRadius = 16.0f * scale;
    frame.Ui.push_back(rect);
    Platform::Graphics::FrameScene::UiItem label;
    label.IsText = true;
    label.Label.Min = rect.Rect.Min + glm::vec2(0.03f * w, 0.2f * pixel);
    label.Label.Max = rect.Rect.Max - glm::vec2(0.03f * w, 0.2f * pixel);
    label.Label.Text = text;
    label.Label.PixelSize = pixel;
    label.Label.Color = {1.0f, 1.0f, 1.0f, 1.0f};
    // With rich text off, angle brackets in a message are shown as written.
    label.Label.RichText = false;
    frame.Ui.push_back(label);
}

} // namespace OrvantoApp
