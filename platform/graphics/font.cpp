/*
 * Turns laid-out text into 8-bit coverage masks. A TextLayout breaks the text into lines and
 * supplies glyph positions and images; the code here chooses the mask's size, places each line's
 * pen and baseline, and copies the glyphs in through Blit. Render sizes the mask to the text,
 * while RenderInBox fills a mask of given size with a cut-out of a larger box and skips what falls
 * outside it. Both take alignment from LineStart.
 */
#include "platform/graphics/font.h"

#include "platform/graphics/graphics_error.h"

#include <algorithm>
#include <cmath>

namespace Platform::Graphics {

namespace {

// Draws `glyph` with its pen at (x, baseline) into `mask`, keeping the stronger coverage.
void Blit(const Platform::GlyphImage& glyph, int x, int baseline, TextMask& mask) {
    const int x0 = x + glyph.Left;
    const int y0 = baseline - glyph.Top;
    // Clips the glyph to the mask, so the indices below stay in range. A glyph starting at y0 = -3
    // is copied from its row 3 on, and one wholly outside gives an empty loop.
    const int rowFrom = std::max(0, -y0), rowTo = std::min(glyph.Rows, mask.Height - y0);
    const int colFrom = std::max(0, -x0), colTo = std::min(glyph.Width, mask.Width - x0);
    for (int row = rowFrom; row < rowTo; ++row)
        for (int col = colFrom; col < colTo; ++col) {
            std::uint8_t& dst = mask.Alpha[static_cast<std::size_t>(y0 + row) * mask.Width + (x0 + col)];
            dst = std::max(dst, glyph.Alpha[static_cast<std::size_t>(row) * glyph.Width + col]);
        }
}

// Here room is the available width minus the line's width. Left and right keep one pixel free at
// their edge. A centred line wider than its space gets a negative start and overhangs equally on
// both sides.
float LineStart(TextAlign align, float room) {
    switch (align) {
    case TextAlign::Left: break;
    case TextAlign::Center: return room * 0.5f;
    case TextAlign::Right: return room - 1.0f;
    }
    return 1.0f;
}

} // namespace

Font::Font(const std::string& file, const std::string& boldFile) {
    try {
        // Both names must be the defaults to use the shared layout, which is not owned here; a
        // single differing file makes a private one that m_Own keeps alive.
        if (file == DefaultFile() && boldFile == DefaultBoldFile()) {
            m_Layout = &Platform::TextLayout::Shared();
        } else {
            m_Own = std::make_unique<Platform::TextLayout>(file, boldFile);
            m_Layout = m_Own.get();
        }
    } catch (const Platform::FontError& e) {
        // Callers thus need to handle only the graphics error type, with the layout's message
        // kept.
        throw GraphicsError(e.what());
    }
}

Font::~Font() = default;

TextMask Font::Render(std::string_view text, float pixelSize, int wrapWidth, TextAlign align, bool richText, float lineSpacing,
                      bool bold) {
    const Platform::TextStyle style{pixelSize, richText, lineSpacing, bold};
    // A negative wrap width is treated as 0, which means no wrapping.
    const std::vector<Platform::TextLine> lines = m_Layout->Lines(text, style, static_cast<float>(std::max(wrapWidth, 0)));
    float widest = 0.0f;
    for (const auto& line : lines) widest = std::max(widest, line.Width);
    const float lineHeight = m_Layout->LineHeight(style);
    const float ascender = m_Layout->Ascender(style);
    TextMask mask;
    // Two extra pixels leave one free on each side. If the widest line is 50.3, the mask is 53
    // wide; a right-aligned line of 20 then starts at 32 and ends at 52.
    mask.Width = std::max(1, static_cast<int>(std::ceil(widest)) + 2);
    mask.Height = std::max(1, static_cast<int>(std::ceil(lineHeight * static_cast<float>(lines.size()))) + 2);
    mask.Alpha.assign(static_cast<std::size_t>(mask.Width) * mask.Height, 0);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const float pen = LineStart(align, static_cast<float>(mask.Width) - lines[l].Width);
        // Computed from the line's index rather than summed up, so rounding does not build up over
        // many lines. The added 1 is the free row at the top.
        const int baseline = static_cast<int>(std::lround(ascender + lineHeight * static_cast<float>(l))) + 1;
        for (const Platform::PlacedGlyph& g : lines[l].Glyphs)
            Blit(m_Layout->Glyph(g.Code, style), static_cast<int>(std::lround(pen + g.X)), baseline, mask);
    }
    return mask;
}

TextMask Font::RenderInBox(std::string_view text, const Platform::TextStyle& style, TextAlign align,
                           Platform::VerticalAlignment vertical, glm::vec2 box, glm::vec2 origin, glm::ivec2 size) {
    TextMask mask;
    mask.Width = std::max(size.x, 0);
    mask.Height = std::max(size.y, 0);
    mask.Alpha.assign(static_cast<std::size_t>(mask.Width) * mask.Height, 0);
    // A mask without pixels returns before any layout work is done.
    if (mask.Alpha.empty()) return mask;
    const Platform::TextBlock block = m_Layout->InBox(text, style, box, vertical);
    for (std::size_t l = 0; l < block.Lines.size(); ++l) {
        const Platform::TextLine& line = block.Lines[l];
        const float top = block.FirstTop + block.LineHeight * static_cast<float>(l) - origin.y;
        // Lines wholly outside the mask (a line's ink stays within two line heights of its top).
        if (top > static_cast<float>(mask.Height) || top + 2.0f * std::max(block.LineHeight, block.Ascender) < 0.0f) continue;
        const int baseline = static_cast<int>(std::lround(top + block.Ascender));
        // Aligned within the whole box and only then shifted by the origin, so the text keeps its
        // place in the box whichever part is cut out.
        const float pen = LineStart(align, box.x - line.Width) - origin.x;
        for (const Platform::PlacedGlyph& g : line.Glyphs) {
            const float x = pen + g.X;
            // Skips fetching images for glyphs far outside. At 16 pixels, one starting left of -64
            // is dropped; nearer ones may still reach in and are clipped by Blit.
            if (x > static_cast<float>(mask.Width) || x < -4.0f * style.PixelSize) continue;
            Blit(m_Layout->Glyph(g.Code, style), static_cast<int>(std::lround(x)), baseline, mask);
        }
    }
    return mask;
}

} // namespace Platform::Graphics
