#pragma once

// The click listener of a button-driven widget (ToggleButton, ToggleText, ShowLogByClick): added
// once to the Button on the widget's own object. A widget without a button says so.

#include "platform/log/log.h"
#include "platform/scene/component.h"
#include "platform/ui/button.h"

#include <string>

namespace Orvanto::Detail {

template <class T>
void ListenToOwnButton(T& widget, const char* type, void (T::*action)()) {
    auto* button = widget.template GetComponent<Platform::Button>();
    if (!button) {
        Platform::Log::Error(std::string(type) + " needs a Button on " + widget.GameObject().Name());
        return;
    }
    Platform::Ref<T> self = widget.template GetRef<T>();
    button->AddListener([self, action] {
        if (T* w = self.Get()) (w->*action)();
    });
}

} // namespace Orvanto::Detail
