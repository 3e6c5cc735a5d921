/*
 * Lays out UTF-8 text with FreeType: it measures advances, wraps lines, picks what a box shows and
 * renders glyph bitmaps. InBox is the main path: ShownPart shortens the text, Lines wraps it using
 * Advance, and the lines are then set against the top, middle or bottom of the box. Glyph
 * separately delivers the picture of one code point. Advances and glyph images are cached in Faces
 * beside the FreeType faces, and Advance and Glyph reach them under m_Mutex. Font sizes, spacings
 * and box sides pass through clamping helpers first.
 */
#include "platform/ui/text_layout.h"

#include "platform/ui/text_metrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

namespace Platform {

namespace {

constexpr float k_MaxPixelSize = 512.0f;
constexpr float k_MaxBoxSide = 8192.0f; // the largest picture the renderer draws
// A line holds at most its width over a tenth of an em in glyphs, so that glyphs without width
// (combining marks, joiners) cannot make one endless.
constexpr float k_NarrowestGlyphPerEm = 0.1f;
constexpr std::size_t k_MaxShownBytes = 1u << 20;
// Widths measured at one size and scaled agree with widths laid out at the scaled size to far
// better than this; it keeps such a text on one line.
constexpr float k_WrapSlack = 1.0f / 64.0f;
// On reaching this count Glyph empties the whole cache instead of evicting single entries.
constexpr std::size_t k_MaxCachedGlyphs = 4096;

// Decodes one UTF-8 code point; a malformed sequence gives U+FFFD and moves one byte on.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise turn negative and
    // fail the comparisons below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot start
    // one, such as a stray continuation byte.
    const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return U'\uFFFD';
    }
    // Keeps the payload bits of the lead byte. For E2 82 AC the length is 3 and the mask 0x0F,
    // leaving 2; the loop then makes 0x82 and finally 0x20AC.
    char32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded again
            // on its own.
            ++at;
            return U'\uFFFD';
        }
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return cp;
}

// Calls `fn` with each code point of one line that takes part in the layout: rich-text tags and
// carriage returns are left out.
template <typename Fn>
void ForEachShown(std::string_view line, bool richText, Fn&& fn) {
    for (std::size_t at = 0; at < line.size();) {
        if (line[at] == '\r') {
            ++at;
            continue;
        }
        if (richText && line[at] == '<') {
            // A length of 0 means that no tag starts here, and the '<' is then laid out like any
            // other character.
            if (const std::size_t tag = TextMetrics::TagLength(line.substr(at))) {
                at += tag;
                continue;
            }
        }
        fn(NextCodePoint(line, at));
    }
}

// Calls `fn` with each line, without its newline. Empty text gives one empty line, and "a\n" gives
// "a" and an empty line.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        fn(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

// The finite check comes first because std::clamp would let a NaN through. A size that is not
// finite becomes 0, while Spacing falls back to 1.
float Size(const TextStyle& style) {
    return std::isfinite(style.PixelSize) ? std::clamp(style.PixelSize, 0.0f, k_MaxPixelSize) : 0.0f;
}

float Spacing(const TextStyle& style) {
    return std::isfinite(style.LineSpacing) ? std::clamp(style.LineSpacing, 0.0f, 100.0f) : 1.0f;
}

float Side(float side) { return std::isfinite(side) ? std::clamp(side, 0.0f, k_MaxBoxSide) : 0.0f; }

} // namespace

std::string StripRichText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            if (const std::size_t tag = TextMetrics::TagLength(text.substr(i))) {
                i += tag;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// Owns the FreeType handles and both caches. Whatever the constructor managed to open is released
// here, even when it throws halfway.
struct TextLayout::Faces {
    FT_Library Library = nullptr;
    FT_Face Regular = nullptr;
    FT_Face Bold = nullptr;
    // Stored in ems, so one entry serves every font size.
    std::unordered_map<std::uint64_t, float> Advances; // (bold, code) -> advance in ems
    // Keyed by bold, code point and size in 1/64 pixel, since a bitmap fits one size only.
    std::map<std::tuple<bool, char32_t, long>, GlyphImage> Glyphs;

    FT_Face For(bool bold) const { return bold && Bold ? Bold : Regular; }

    // The faces go before the library, because FT_Done_FreeType destroys any face still open and
    // would leave these handles dangling.
    ~Faces() {
        if (Bold) FT_Done_Face(Bold);
        if (Regular) FT_Done_Face(Regular);
        if (Library) FT_Done_FreeType(Library);
    }
};

std::string TextLayout::DefaultFile() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
std::string TextLayout::DefaultBoldFile() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; }

TextLayout::TextLayout(const std::string& file, const std::string& boldFile) : m_Faces(std::make_unique<Faces>()) {
    if (FT_Init_FreeType(&m_Faces->Library)) throw FontError("FreeType does not start");
    // FreeType calls return nonzero on failure, so the scalable check runs only on a face that
    // opened. The regular face is required; a missing bold one is tolerated.
    if (FT_New_Face(m_Faces->Library, file.c_str(), 0, &m_Faces->Regular) || !FT_IS_SCALABLE(m_Faces->Regular))
        throw FontError(file + ": not a readable font (install fonts-dejavu-core)");
    if (FT_New_Face(m_Faces->Library, boldFile.c_str(), 0, &m_Faces->Bold) || !FT_IS_SCALABLE(m_Faces->Bold)) {
        // A bold face that opened but is not scalable is closed here. The null then makes For fall
        // back to the regular face and keeps the destructor from closing it twice.
        if (m_Faces->Bold) FT_Done_Face(m_Faces->Bold);
        m_Faces->Bold = nullptr;
    }
}

TextLayout::~TextLayout() = default;

// Built on the first call; if the fonts cannot be opened the exception reaches the caller, and the
// next call tries again.
TextLayout& TextLayout::Shared() {
    static TextLayout layout;
    return layout;
}

float TextLayout::Advance(char32_t code, const TextStyle& style) const {
    std::lock_guard lock(m_Mutex);
    // Bold sits in bit 32, above any char32_t, so the two styles of a character never share an
    // entry.
    const std::uint64_t key = (static_cast<std::uint64_t>(style.Bold) << 32) | code;
    auto it = m_Faces->Advances.find(key);
    if (it == m_Faces->Advances.end()) {
        FT_Face face = m_Faces->For(style.Bold);
        float ems = 0.0f;
        // Unscaled loading gives the advance in font units: 1024 of 2048 units per em is 0.5 em,
        // or 10 pixels at size 20. A failed load is cached as 0.
        if (!FT_Load_Char(face, code, FT_LOAD_NO_SCALE))
            ems = static_cast<float>(face->glyph->advance.x) / static_cast<float>(face->units_per_EM);
        it = m_Faces->Advances.emplace(key, ems).first;
    }
    return it->second * Size(style);
}

// Reads only design values in font units, which FT_Set_Char_Size in Glyph does not alter; hence no
// lock.
float TextLayout::LineHeight(const TextStyle& style) const {
    const FT_Face face = m_Faces->For(style.Bold);
    return static_cast<float>(face->height) / static_cast<float>(face->units_per_EM) * Size(style) * Spacing(style);
}

float TextLayout::Ascender(const TextStyle& style) const {
    const FT_Face face = m_Faces->For(style.Bold);
    return static_cast<float>(face->ascender) / static_cast<float>(face->units_per_EM) * Size(style);
}

// The widest line as split by newlines alone; no wrapping is applied.
float TextLayout::Width(std::string_view text, const TextStyle& style) const {
    float widest = 0.0f;
    ForEachLine(text, [&](std::string_view line) {
        float width = 0.0f;
        ForEachShown(line, style.RichText, [&](char32_t cp) { width += Advance(cp, style); });
        widest = std::max(widest, width);
    });
    return widest;
}

std::vector<TextLine> TextLayout::Lines(std::string_view text, const TextStyle& style, float wrapWidth) const {
    // A wrap width that is zero, negative or not finite turns wrapping off, leaving only the
    // newlines to break lines.
    const bool wraps = std::isfinite(wrapWidth) && wrapWidth > 0.0f;
    const float size = Size(style);
    // For width 101 and size 20 this allows ceil(101 / 2) + 8 = 59 glyphs on a line.
    const std::size_t maxGlyphs =
        wraps && size > 0.0f
            ? static_cast<std::size_t>(std::ceil(std::min(wrapWidth, k_MaxBoxSide) / (k_NarrowestGlyphPerEm * size))) + 8
            : std::numeric_limits<std::size_t>::max();
    std::vector<TextLine> lines;
    ForEachLine(text, [&](std::string_view source) {
        lines.emplace_back();
        ForEachShown(source, style.RichText, [&](char32_t cp) {
            const float a = Advance(cp, style);
            TextLine* line = &lines.back();
            // A space never triggers a wrap; it may hang past the edge, and the next glyph that is
            // not a space breaks there.
            if (wraps && line->Width + a > wrapWidth + k_WrapSlack && cp != U' ') {
                // Back to the last space: what follows it starts the next line, the space goes.
                auto space =
                    std::find_if(line->Glyphs.rbegin(), line->Glyphs.rend(), [](const PlacedGlyph& g) { return g.Code == U' '; });
                if (space != line->Glyphs.rend()) {
                    std::vector<PlacedGlyph> rest(space.base(), line->Glyphs.end());
                    // space.base() points just after the space, so one step back removes the space
                    // too. The glyphs behind it were copied to `rest` first and are placed again
                    // from x = 0.
                    line->Glyphs.erase(space.base() - 1, line->Glyphs.end());
                    line->Width = line->Glyphs.empty() ? 0.0f : line->Glyphs.back().X + Advance(line->Glyphs.back().Code, style);
                    TextLine next;
                    for (const PlacedGlyph& g : rest) {
                        next.Glyphs.push_back({g.Code, next.Width});
                        next.Width += Advance(g.Code, style);
                    }
                    lines.push_back(std::move(next));
                } else if (!line->Glyphs.empty()) {
                    // Without a space the line breaks between glyphs. An empty line takes its
                    // glyph even if that is too wide, so a narrow box yields no run of empty
                    // lines.
                    lines.emplace_back();
                }
            } else if (line->Glyphs.size() >= maxGlyphs) {
                lines.emplace_back();
            }
            // Fetched again because adding a line may have reallocated the vector and left the old
            // pointer dangling.
            line = &lines.back();
            line->Glyphs.push_back({cp, line->Width});
            line->Width += a;
        });
    });
    return lines;
}

std::string_view TextLayout::ShownPart(std::string_view text, const TextStyle& style, glm::vec2 box,
                                       VerticalAlignment alignment) const {
    const float size = Size(style);
    if (size <= 0.0f) return text.substr(0, 0);
    // At least one pixel, so that a line spacing of 0 does not cause a division by zero.
    const float lineHeight = std::max(LineHeight(style), 1.0f);
    const double lines = std::ceil(Side(box.y) / lineHeight) + 1.0;
    const double glyphs = std::ceil(std::max(Side(box.x), 1.0f) / (k_NarrowestGlyphPerEm * size)) + 8.0;
    // Four bytes for the longest UTF-8 code point.
    const auto budget = static_cast<std::size_t>(std::min(lines * glyphs * 4.0, static_cast<double>(k_MaxShownBytes)));
    if (text.size() <= budget) return text;
    const auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    if (alignment == VerticalAlignment::Bottom) {
        // Bottom keeps the end of the text. The cut moves forward past continuation bytes, so it
        // does not start inside a code point; the other alignments keep the beginning and move
        // their cut back.
        std::size_t start = text.size() - budget;
        while (start < text.size() && continuation(start)) ++start;
        return text.substr(start);
    }
    std::size_t end = budget;
    while (end > 0 && continuation(end)) --end;
    return text.substr(0, end);
}

TextBlock TextLayout::InBox(std::string_view text, const TextStyle& style, glm::vec2 box, VerticalAlignment alignment) const {
    TextBlock block;
    block.LineHeight = LineHeight(style);
    block.Ascender = Ascender(style);
    const float height = Side(box.y);
    // The width is raised to 1 because Lines would take 0 as a request not to wrap.
    std::vector<TextLine> lines = Lines(ShownPart(text, style, box, alignment), style, std::max(Side(box.x), 1.0f));
    const float total = block.LineHeight * static_cast<float>(lines.size());
    // With height 100 and three lines of 20, Middle starts at 20 and Bottom at 40.
    if (total <= height) {
        block.FirstTop = alignment == VerticalAlignment::Top      ? 0.0f
                         : alignment == VerticalAlignment::Middle ? (height - total) * 0.5f
                                                                  : height - total;
        block.Lines = std::move(lines);
        return block;
    }
    // Taller than the box: as many lines as show at least in part, from the aligned end.
    const auto shown = std::min(lines.size(), static_cast<std::size_t>(std::ceil(height / block.LineHeight)));
    // With height 50 and lines of 20, three lines show; Bottom then starts at -10, so its first
    // line is the one cut off.
    if (alignment == VerticalAlignment::Bottom) {
        block.FirstTop = height - block.LineHeight * static_cast<float>(shown);
        block.Lines.assign(std::make_move_iterator(lines.end() - static_cast<std::ptrdiff_t>(shown)),
                           std::make_move_iterator(lines.end()));
    } else {
        block.Lines.assign(std::make_move_iterator(lines.begin()),
                           std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(shown)));
    }
    return block;
}

GlyphImage TextLayout::Glyph(char32_t code, const TextStyle& style) const {
    // FreeType counts sizes in 1/64 pixel: 12.5 becomes 800. Anything below one pixel gives an
    // empty image.
    const long size64 = std::lround(Size(style) * 64.0f);
    if (size64 < 64) return {};
    std::lock_guard lock(m_Mutex);
    const auto key = std::make_tuple(style.Bold, code, size64);
    if (auto it = m_Faces->Glyphs.find(key); it != m_Faces->Glyphs.end()) return it->second;
    FT_Face face = m_Faces->For(style.Bold);
    GlyphImage glyph;
    // At 72 dpi a point equals a pixel. The size is state of the shared face, so setting it and
    // loading must stay together under the lock.
    if (!FT_Set_Char_Size(face, 0, size64, 72, 72) && !FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) {
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph.Width = static_cast<int>(bitmap.width);
        glyph.Rows = static_cast<int>(bitmap.rows);
        glyph.Left = slot->bitmap_left;
        glyph.Top = slot->bitmap_top;
        glyph.Alpha.resize(static_cast<std::size_t>(glyph.Width) * glyph.Rows);
        // Copied row by row because a FreeType row takes `pitch` bytes, which may exceed the
        // width, while Alpha is packed without gaps.
        for (int row = 0; row < glyph.Rows; ++row)
            for (int col = 0; col < glyph.Width; ++col)
                glyph.Alpha[static_cast<std::size_t>(row) * glyph.Width + col] =
                    bitmap.buffer[static_cast<std::ptrdiff_t>(row) * bitmap.pitch + col];
    }
    // Callers hold copies, so clearing does not affect images already returned. A glyph that
    // failed to load is cached as an empty image.
    if (m_Faces->Glyphs.size() >= k_MaxCachedGlyphs) m_Faces->Glyphs.clear();
    m_Faces->Glyphs.emplace(key, glyph);
    return glyph;
}

} // namespace Platform
