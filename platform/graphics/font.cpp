/*
 * Lays text out with FreeType and paints it into an alpha mask. Render strips rich-text tags when
 * asked, measures code points into lines that break at newlines and at the wrap width, then sizes
 * the mask from the finished lines and draws the glyphs into it. Both passes load glyphs through
 * one face, which holds the pixel size and the last loaded glyph, so calls on one Font must not
 * overlap.
 */
#include "platform/graphics/font.h"

#include "platform/graphics/graphics_error.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace Platform::Graphics {

namespace {

constexpr std::string_view k_Tags[] = {"b", "i", "color", "size"};

// Decodes one UTF-8 code point; a malformed sequence gives U+FFFD and moves one byte on.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    // char may be signed; without the cast a byte such as 0xC5 could turn negative and the shifts
    // below would misread it.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    // The lead byte's high bits give the length: 0xC5 >> 5 is 6, so two bytes. A stray
    // continuation byte gives 0.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return U'\uFFFD';
    }
    char32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return U'\uFFFD';
        }
        // A continuation byte adds six bits: 0xC5 0x99 gives 5, then 5 * 64 + 25 = 345, which is
        // U+0159.
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return cp;
}

} // namespace

// A bracketed name outside k_Tags, or a bracket that is not closed, stays as text; the match is
// case-sensitive. What follows '=' is ignored, so color=red counts as color.
std::string StripRichText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            const std::size_t end = text.find('>', i);
            if (end != std::string_view::npos) {
                std::string_view tag = text.substr(i + 1, end - i - 1);
                if (tag.starts_with("/")) tag.remove_prefix(1);
                tag = tag.substr(0, tag.find('='));
                if (std::find(std::begin(k_Tags), std::end(k_Tags), tag) != std::end(k_Tags)) {
                    i = end + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

struct Font::Faces {
    FT_Library Library = nullptr;
    FT_Face Regular = nullptr;
    FT_Face Bold = nullptr;
    // Faces belong to the library and must go before it. The null checks matter when Font's
    // constructor throws halfway: m_Faces is already built then, so this still runs.
    ~Faces() {
        if (Bold) FT_Done_Face(Bold);
        if (Regular) FT_Done_Face(Regular);
        if (Library) FT_Done_FreeType(Library);
    }
};

std::string Font::DefaultFile() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
std::string Font::DefaultBoldFile() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; }

Font::Font(const std::string& file, const std::string& boldFile) : m_Faces(std::make_unique<Faces>()) {
    if (FT_Init_FreeType(&m_Faces->Library)) throw GraphicsError("FreeType does not start");
    if (FT_New_Face(m_Faces->Library, file.c_str(), 0, &m_Faces->Regular))
        throw GraphicsError(file + ": not a readable font (install fonts-dejavu-core)");
    // A missing bold face is not an error: Render falls back to the regular one.
    if (FT_New_Face(m_Faces->Library, boldFile.c_str(), 0, &m_Faces->Bold)) m_Faces->Bold = nullptr;
}

Font::~Font() = default;

TextMask Font::Render(std::string_view text, float pixelSize, int wrapWidth, TextAlign align, bool richText, float lineSpacing,
                      bool bold) {
    FT_Face face = bold && m_Faces->Bold ? m_Faces->Bold : m_Faces->Regular;
    const auto size = static_cast<FT_UInt>(std::clamp(std::lround(pixelSize), 1L, 512L));
    FT_Set_Pixel_Sizes(face, 0, size);
    const std::string plain = richText ? StripRichText(text) : std::string(text);

    struct Glyph {
        char32_t Code;
        float Advance;
    };
    // Lines of code points, wrapped at spaces where a line would grow past the width.
    std::vector<std::vector<Glyph>> lines(1);
    std::vector<float> widths(1, 0.0f);
    auto advance = [&](char32_t cp) {
        if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT)) return 0.0f;
        // FreeType's advance is in 1/64 pixel: 640 means 10 pixels.
        return static_cast<float>(face->glyph->advance.x) / 64.0f;
    };
    for (std::size_t at = 0; at < plain.size();) {
        const char32_t cp = NextCodePoint(plain, at);
        if (cp == U'\n') {
            lines.emplace_back();
            widths.push_back(0.0f);
            continue;
        }
        const float a = advance(cp);
        // A space does not start a new line; it may hang past the width, and the next glyph then
        // breaks there.
        if (wrapWidth > 0 && widths.back() + a > static_cast<float>(wrapWidth) && cp != U' ') {
            auto& line = lines.back();
            auto space = std::find_if(line.rbegin(), line.rend(), [](const Glyph& g) { return g.Code == U' '; });
            if (space != line.rend()) {
                // base() of the reverse iterator points just after the last space, so the
                // unfinished word moves down and the space itself is dropped: "ab cd" becomes "ab"
                // and "cd".
                std::vector<Glyph> rest(space.base(), line.end());
                line.erase(space.base() - 1, line.end());
                float w = 0.0f;
                for (const Glyph& g : line) w += g.Advance;
                widths.back() = w;
                float rw = 0.0f;
                for (const Glyph& g : rest) rw += g.Advance;
                lines.push_back(std::move(rest));
                widths.push_back(rw);
            } else if (!line.empty()) {
                // With no space to break at, the word is split before this glyph. An empty line is
                // not broken, so a glyph wider than the width still gets placed.
                lines.emplace_back();
                widths.push_back(0.0f);
            }
        }
        lines.back().push_back({cp, a});
        widths.back() += a;
    }

    const float lineHeight = static_cast<float>(face->size->metrics.height) / 64.0f * lineSpacing;
    const float ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
    TextMask mask;
    // The two extra pixels leave a margin of one on either side of the widest line.
    mask.Width = std::max(1, static_cast<int>(std::ceil(*std::max_element(widths.begin(), widths.end()))) + 2);
    mask.Height = std::max(1, static_cast<int>(std::ceil(lineHeight * static_cast<float>(lines.size()))) + 2);
    mask.Alpha.assign(static_cast<std::size_t>(mask.Width) * mask.Height, 0);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const float room = static_cast<float>(mask.Width) - widths[l];
        // In a mask 100 wide, a line of 60 has room 40: the pen starts at 20 centred, 39 right, 1
        // left.
        float pen = align == TextAlign::Center ? room * 0.5f : align == TextAlign::Right ? room - 1.0f : 1.0f;
        const int baseline = static_cast<int>(std::lround(ascender + lineHeight * static_cast<float>(l))) + 1;
        for (const Glyph& g : lines[l]) {
            if (FT_Load_Char(face, g.Code, FT_LOAD_RENDER)) continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            const int x0 = static_cast<int>(std::lround(pen)) + slot->bitmap_left;
            const int y0 = baseline - slot->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const int y = y0 + static_cast<int>(row);
                if (y < 0 || y >= mask.Height) continue;
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const int x = x0 + static_cast<int>(col);
                    if (x < 0 || x >= mask.Width) continue;
                    std::uint8_t& dst = mask.Alpha[static_cast<std::size_t>(y) * mask.Width + x];
                    // Taking the maximum keeps a glyph's empty pixels from erasing a neighbour it
                    // overlaps.
                    dst = std::max(dst, bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col]);
                }
            }
            pen += g.Advance;
        }
    }
    return mask;
}

} // namespace Platform::Graphics
