/*
 * Derives label sizes from character and line counts alone. The width comes from one pass over the
 * bytes that restarts its count at each line break and skips what TagLength recognises; the height
 * comes from the number of line breaks. A negative font size measures as zero.
 */
#include "platform/ui/text_metrics.h"

#include <algorithm>

namespace Platform {

// Matching is exact and case-sensitive: "<b>" gives 3 and "<color=red>" gives 11, while "<B>",
// "<color=>" and an unclosed "<b" give 0.
std::size_t TextMetrics::TagLength(std::string_view text) {
    if (text.empty() || text.front() != '<') return 0;
    const std::size_t close = text.find('>');
    if (close == std::string_view::npos) return 0;
    const std::string_view inner = text.substr(1, close - 1);
    static constexpr std::string_view k_Plain[] = {"b", "/b", "i", "/i", "/color", "/size"};
    static constexpr std::string_view k_WithValue[] = {"color=", "size="};
    for (auto tag : k_Plain)
        if (inner == tag) return close + 1;
    for (auto tag : k_WithValue)
        if (inner.size() > tag.size() && inner.substr(0, tag.size()) == tag) return close + 1;
    return 0;
}

int TextMetrics::WidestLineLength(std::string_view text, bool richText) {
    int widest = 0;
    int current = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n') {
            widest = std::max(widest, current);
            current = 0;
            ++i;
            continue;
        }
        // A '<' that starts no tag falls through and counts as a character, so "a<b" is 3 long.
        if (richText && c == '<') {
            if (const std::size_t tag = TagLength(text.substr(i))) {
                i += tag;
                continue;
            }
        }
        // UTF-8 continuation bytes belong to the code point already counted.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\r') ++current;
        ++i;
    }
    // The last line has no line break to close it, so it is compared here.
    return std::max(widest, current);
}

int TextMetrics::LineCount(std::string_view text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

float TextMetrics::PreferredWidth(std::string_view text, float fontSize, bool richText) {
    // "<b>Hi</b>" at size 14 is 2 * 0.5 * 14 = 14 wide, or 9 * 0.5 * 14 = 63 with rich text off.
    return static_cast<float>(WidestLineLength(text, richText)) * k_AdvancePerEm * std::max(fontSize, 0.0f);
}

float TextMetrics::PreferredHeight(std::string_view text, float fontSize, float lineSpacing) {
    return static_cast<float>(LineCount(text)) * k_LineHeightPerEm * std::max(fontSize, 0.0f) * lineSpacing;
}

} // namespace Platform
