#pragma once

// Text as alpha masks, set by the platform's one text layout (platform/ui/text_layout.h: DejaVu
// Sans through FreeType, the font labels are measured with). The rich-text tags <b> <i>
// <color=..> <size=..> and their closing forms are not drawn. Main thread (one Font per
// renderer).

#include "platform/ui/text_layout.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Graphics {

struct TextMask {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Alpha; // top row first
};

enum class TextAlign { Left, Center, Right };

class Font {
public:
    // The default files use the platform's shared layout. Throws GraphicsError naming the file
    // when it cannot be read as a font.
    explicit Font(const std::string& file = DefaultFile(), const std::string& boldFile = DefaultBoldFile());
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // All of `text` at `pixelSize` in lines no wider than `wrapWidth` (0: no wrapping, only line
    // breaks), `lineSpacing` times the font's line height apart; the mask is as large as the
    // text (for short texts such as a help line).
    TextMask Render(std::string_view text, float pixelSize, int wrapWidth, TextAlign align, bool richText = true,
                    float lineSpacing = 1.0f, bool bold = false);

    // What a label's box of `box` pixels shows of `text`: a mask of `size` pixels cut from the
    // box at `origin` (pixels right of and below the box's top left corner). Time and memory
    // follow the box and the mask, never the length of the text.
    TextMask RenderInBox(std::string_view text, const Platform::TextStyle& style, TextAlign align,
                         Platform::VerticalAlignment vertical, glm::vec2 box, glm::vec2 origin, glm::ivec2 size);

    const Platform::TextLayout& Layout() const { return *m_Layout; }

    static std::string DefaultFile() { return Platform::TextLayout::DefaultFile(); }
    static std::string DefaultBoldFile() { return Platform::TextLayout::DefaultBoldFile(); }

private:
    std::unique_ptr<Platform::TextLayout> m_Own; // for other files than the default ones
    const Platform::TextLayout* m_Layout = nullptr;
};

using Platform::StripRichText;

} // namespace Platform::Graphics
