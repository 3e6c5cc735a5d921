/*
 * Measures a label and describes it to the component registry. TextMetrics computes both sizes
 * from the current members on each call, so nothing has to be refreshed after a setter runs.
 */
#include "platform/ui/text.h"

#include "platform/scene/component_registry.h"
#include "platform/ui/text_metrics.h"

namespace Platform {

float Text::PreferredWidth() const { return TextMetrics::PreferredWidth(m_Text, m_FontSize, m_RichText); }

// Unlike the width, the height does not take the rich-text switch into account.
float Text::PreferredHeight() const { return TextMetrics::PreferredHeight(m_Text, m_FontSize, m_LineSpacing); }

void Text::Register(ComponentRegistry& registry) {
    // The two alignment fields carry name tables, so a new enumerator needs an entry here as well.
    registry.Register<Text>("Text")
        .Field("Text", &Text::m_Text)
        .Field("FontSize", &Text::m_FontSize)
        .Field("RichText", &Text::m_RichText)
        .Field("LineSpacing", &Text::m_LineSpacing)
        .Field("Color", &Text::m_Color)
        .Field("Alignment", &Text::m_Alignment,
               {{"Left", TextAlignment::Left}, {"Center", TextAlignment::Center}, {"Right", TextAlignment::Right}})
        .Field("VerticalAlignment", &Text::m_VerticalAlignment,
               {{"Top", VerticalAlignment::Top}, {"Middle", VerticalAlignment::Middle}, {"Bottom", VerticalAlignment::Bottom}})
        .Operation("SetText", &Text::SetText)
        .Operation("SetEnabled", &Component::SetEnabled);
}

} // namespace Platform
