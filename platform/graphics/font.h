#pragma once

// Text set in a packaged TrueType font (DejaVu Sans by default, which has every Czech letter)
// through FreeType: a label becomes an alpha mask, laid out in lines that wrap at a width. The
// rich-text tags <b> <i> <color=..> <size=..> and their closing forms are not drawn. Main thread
// (one Font per renderer).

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
    // Throws GraphicsError naming the file when it cannot be read as a font.
    explicit Font(const std::string& file = DefaultFile(), const std::string& boldFile = DefaultBoldFile());
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Lays `text` out at `pixelSize` in lines no wider than `wrapWidth` (0: no wrapping, only
    // line breaks), `lineSpacing` times the font's line height apart.
    TextMask Render(std::string_view text, float pixelSize, int wrapWidth, TextAlign align, bool richText = true,
                    float lineSpacing = 1.0f, bool bold = false);

    static std::string DefaultFile();
    static std::string DefaultBoldFile();

private:
    struct Faces;
    std::unique_ptr<Faces> m_Faces;
};

// The text without rich-text tags (what is drawn).
std::string StripRichText(std::string_view text);

} // namespace Platform::Graphics
