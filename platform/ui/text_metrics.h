#pragma once

// Text measurement for UI labels. There is no font rasteriser on this platform, so metrics are a
// fixed, documented rule that gives the same figures on every machine:
//   - every visible character (Unicode code point) advances k_AdvancePerEm x the font size;
//   - a line break starts a new line; the width of a text is that of its widest line;
//   - a line is k_LineHeightPerEm x font size x line spacing high;
//   - with rich text on, the tags <b> </b> <i> </i> <color=...> </color> <size=...> </size> take no
//     room (their content is measured at the label's own font size); anything else between
//     angle brackets is text.
// Thread-safe (pure functions).

#include <string_view>

namespace Platform {

class TextMetrics {
public:
    static constexpr float k_AdvancePerEm = 0.5f;
    static constexpr float k_LineHeightPerEm = 1.2f;

    static float PreferredWidth(std::string_view text, float fontSize, bool richText = true);
    static float PreferredHeight(std::string_view text, float fontSize, float lineSpacing = 1.0f);

    // Visible code points of the widest line and the number of lines (an empty text has one).
    static int WidestLineLength(std::string_view text, bool richText = true);
    static int LineCount(std::string_view text);

    // Length in bytes of the rich-text tag that starts at text[0], or 0 when none does.
    static std::size_t TagLength(std::string_view text);
};

} // namespace Platform
