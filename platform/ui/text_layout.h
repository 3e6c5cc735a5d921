#pragma once

// How text is set: the one place that knows the font (DejaVu Sans through FreeType, which has
// every Czech letter), the advance of each code point, the line height, how lines wrap and
// which rich-text tags take no room. Labels are measured with it (TextMetrics, so UITextScaler
// sizes a box to what is drawn) and the renderer draws with it, so the two always agree.
//
// Layout: advances and line metrics come from the font's design units scaled linearly to the
// pixel size (no hinting), so that a text measured at one size and drawn at a scaled size keeps
// its proportions. A line break ("\n"; "\r" takes no room) starts a new line; a line wraps at
// its last space before the glyph that would pass the width (a word longer than the width breaks
// where it passes it), and a line never holds more glyphs than its width can show, so that
// glyphs without width cannot make it endless.
//
// A box shows lines by its vertical alignment: text that fits sits at the box's top, middle or
// bottom; text taller than the box shows its first lines (Top, Middle) or its last lines
// (Bottom, as a console shows the newest). Work and memory for a box are bounded by the box (at
// most 8192 pixels each way are considered), never by the length of the text: only the part of
// the text that such a box can show is laid out (ShownPart).
//
// Thread-safe (one lock around the font).

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Where the lines of a label sit up and down its rectangle.
enum class VerticalAlignment { Top, Middle, Bottom };

// A font file that cannot be read: "FILE: not a readable font (...)".
class FontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TextStyle {
    float PixelSize = 14.0f;
    bool RichText = true;
    float LineSpacing = 1.0f;
    bool Bold = false;
};

struct PlacedGlyph {
    char32_t Code = 0;
    float X = 0.0f; // pen position from the line's left, pixels
};

struct TextLine {
    std::vector<PlacedGlyph> Glyphs;
    float Width = 0.0f;
};

// The lines a box shows, top first.
struct TextBlock {
    std::vector<TextLine> Lines;
    float FirstTop = 0.0f; // top of Lines[0], pixels below the box's top (negative: cut by it)
    float LineHeight = 0.0f;
    float Ascender = 0.0f; // from a line's top to its baseline
};

// One glyph as coverage: `Width` x `Rows` bytes, top row first, placed `Left` pixels right of
// the pen and with its top `Top` pixels above the baseline.
struct GlyphImage {
    int Width = 0, Rows = 0, Left = 0, Top = 0;
    std::vector<std::uint8_t> Alpha;
};

class TextLayout {
public:
    // Throws FontError naming the file when it cannot be read as a font. A bold file that cannot
    // be read leaves bold text in the regular face.
    explicit TextLayout(const std::string& file = DefaultFile(), const std::string& boldFile = DefaultBoldFile());
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The default font, read on first use (throws FontError then when it cannot be read).
    static TextLayout& Shared();
    static std::string DefaultFile();
    static std::string DefaultBoldFile();

    float Advance(char32_t code, const TextStyle& style) const;
    float LineHeight(const TextStyle& style) const; // times the line spacing
    float Ascender(const TextStyle& style) const;

    // The width of the widest line, without wrapping.
    float Width(std::string_view text, const TextStyle& style) const;
    // Every line of `text`, wrapped at `wrapWidth` pixels (0: only at line breaks).
    std::vector<TextLine> Lines(std::string_view text, const TextStyle& style, float wrapWidth) const;

    // The part of `text` that a box of `box` pixels at `alignment` can show: all of a text that
    // is short enough, else its beginning (Top, Middle) or its end (Bottom), cut at a code point.
    std::string_view ShownPart(std::string_view text, const TextStyle& style, glm::vec2 box, VerticalAlignment alignment) const;
    // The lines of `text` that a box of `box` pixels shows, wrapped at its width.
    TextBlock InBox(std::string_view text, const TextStyle& style, glm::vec2 box, VerticalAlignment alignment) const;

    // The glyph drawn at the style's size.
    GlyphImage Glyph(char32_t code, const TextStyle& style) const;

private:
    struct Faces;
    std::unique_ptr<Faces> m_Faces;
    mutable std::mutex m_Mutex;
};

// The text without its rich-text tags (what is drawn and measured).
std::string StripRichText(std::string_view text);

} // namespace Platform
