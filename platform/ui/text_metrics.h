#pragma once

// Text measurement for UI labels, with the font and layout the renderer draws with
// (TextLayout::Shared): the width of the widest line at the label's font size, and the height
// of its lines. With rich text on, the tags <b> </b> <i> </i> <color=...> </color> <size=...>
// </size> take no room (their content is measured at the label's own font size); anything else
// between angle brackets is text. Thread-safe; throws FontError when the font cannot be read.

#include <cstddef>
#include <string_view>

namespace Platform {

class TextMetrics {
public:
    static float PreferredWidth(std::string_view text, float fontSize, bool richText = true);
    static float PreferredHeight(std::string_view text, float fontSize, float lineSpacing = 1.0f);

    // The number of lines (an empty text has one).
    static int LineCount(std::string_view text);

    // Length in bytes of the rich-text tag that starts at text[0], or 0 when none does.
    static std::size_t TagLength(std::string_view text);
};

} // namespace Platform
