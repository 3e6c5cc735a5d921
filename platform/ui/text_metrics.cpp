/*
 * Measures label text by filling a TextStyle and asking the shared TextLayout, so width comes from
 * the font's advances, while height is just the line count times the line height. Neither wraps.
 */
#include "platform/ui/text_metrics.h"

#include "platform/ui/text_layout.h"

#include <algorithm>

namespace Platform {

std::size_t TextMetrics::TagLength(std::string_view text) {
    if (text.empty() || text.front() != '<') return 0;
    // A tag holds no other angle bracket and no line break, which also keeps the search short.
    const std::size_t close = text.find_first_of("<>\n", 1);
    // Meeting '<' or a line break first makes this '<' plain text: "<a<b>" gives 0 here, and "<b>"
    // matches only when the text passed in starts at it.
    if (close == std::string_view::npos || text[close] != '>') return 0;
    const std::string_view inner = text.substr(1, close - 1);
    static constexpr std::string_view k_Plain[] = {"b", "/b", "i", "/i", "/color", "/size"};
    static constexpr std::string_view k_WithValue[] = {"color=", "size="};
    for (auto tag : k_Plain)
        if (inner == tag) return close + 1;
    // The value must not be empty but is not checked: "<color=red>" gives 11, "<color=>" gives 0.
    for (auto tag : k_WithValue)
        if (inner.size() > tag.size() && inner.substr(0, tag.size()) == tag) return close + 1;
    return 0;
}

// A trailing break counts too: "a\n" has two lines.
int TextMetrics::LineCount(std::string_view text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

float TextMetrics::PreferredWidth(std::string_view text, float fontSize, bool richText) {
    TextStyle style;
    style.PixelSize = fontSize;
    style.RichText = richText;
    return TextLayout::Shared().Width(text, style);
}

float TextMetrics::PreferredHeight(std::string_view text, float fontSize, float lineSpacing) {
    TextStyle style;
    style.PixelSize = fontSize;
    style.LineSpacing = lineSpacing;
    return static_cast<float>(LineCount(text)) * TextLayout::Shared().LineHeight(style);
}

} // namespace Platform
