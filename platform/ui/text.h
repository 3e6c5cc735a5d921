#pragma once

// A UI text label: its text, font size, rich-text switch, line spacing and alignment. A disabled
// label is not drawn but keeps its text; an enabled one draws only what its rectangle shows. The
// preferred size is what the text needs on its lines at the current font settings, from
// TextMetrics. Main thread only.

#include "platform/scene/component.h"
#include "platform/ui/text_layout.h"

#include <glm/vec4.hpp>

#include <string>

namespace Platform {

class ComponentRegistry;

// Where the lines of a label sit across its rectangle.
enum class TextAlignment { Left, Center, Right };

class Text : public Component {
public:
    const std::string& GetText() const { return m_Text; }
    void SetText(std::string text) { m_Text = std::move(text); }
    // Appends to the text (labels that grow, such as an on-screen log).
    void AppendText(std::string_view more) { m_Text.append(more); }

    float FontSize() const { return m_FontSize; }
    void SetFontSize(float size) { m_FontSize = size; }
    bool RichText() const { return m_RichText; }
    void SetRichText(bool on) { m_RichText = on; }
    float LineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    const glm::vec4& Color() const { return m_Color; }
    void SetColor(const glm::vec4& color) { m_Color = color; }
    TextAlignment Alignment() const { return m_Alignment; }
    void SetAlignment(TextAlignment alignment) { m_Alignment = alignment; }
    // Up and down: where lines that fit sit, and which lines a too small rectangle shows (the
    // first ones; with Bottom the last ones, as a console shows the newest).
    VerticalAlignment GetVerticalAlignment() const { return m_VerticalAlignment; }
    void SetVerticalAlignment(VerticalAlignment alignment) { m_VerticalAlignment = alignment; }

    // The width of the widest line and the height of the lines, in pixels, as they are drawn
    // (see TextMetrics).
    float PreferredWidth() const;
    float PreferredHeight() const;

    // Type "Text": fields "Text", "FontSize", "RichText", "LineSpacing", "Color", "Alignment"
    // ("Left", "Center" or "Right"), "VerticalAlignment" ("Top", "Middle" or "Bottom"); operations
    // "SetText" (string) and "SetEnabled" (bool).
    static void Register(ComponentRegistry& registry);

private:
    std::string m_Text;
    float m_FontSize = 14.0f;
    bool m_RichText = true;
    float m_LineSpacing = 1.0f;
    glm::vec4 m_Color{0.2f, 0.2f, 0.2f, 1.0f};
    TextAlignment m_Alignment = TextAlignment::Center;
    VerticalAlignment m_VerticalAlignment = VerticalAlignment::Middle;
};

} // namespace Platform
