/*
 * Enabling, starting and the registered operation all lead to ResizeByText, which measures the
 * label afresh each time.
 */
#include "ui/ui_text_scaler.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

void UITextScaler::OnEnable() { ResizeByText(); }

void UITextScaler::Start() { ResizeByText(); }

void UITextScaler::ResizeByText() {
    Platform::Text* element = Element.Get();
    auto* rect = GetComponent<Platform::RectTransform>();
    // If either is missing, the rectangle keeps its size.
    if (!element || !rect) {
        Platform::Log::Error("UITextScaler on " + GameObject().Name() + " needs an Element and a RectTransform");
        return;
    }
    // A preferred width of 120 with a WidthAdjust of 8 gives 128. Repeated calls do not add up,
    // because the sum starts from the label, not the rectangle.
    const float w = element->PreferredWidth() + WidthAdjust;
    const float h = rect->Height();
    rect->SetSizeDelta({w, h});
}

void UITextScaler::Register(Platform::ComponentRegistry& registry) {
    registry.Register<UITextScaler>("UITextScaler")
        .Field("Element", &UITextScaler::Element)
        .Field("WidthAdjust", &UITextScaler::WidthAdjust)
        .Operation("ResizeByText", &UITextScaler::ResizeByText);
}
