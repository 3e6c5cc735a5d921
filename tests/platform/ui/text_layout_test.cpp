// Measuring and laying out text with the font the renderer draws with: what takes room, wrapping,
// which lines a box shows by its vertical alignment, and that the work for a box is bounded by
// the box however long the text is.
#include "platform/ui/text_layout.h"
#include "platform/ui/text_metrics.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace Platform {
namespace {

TextStyle Style(float size, bool richText = true) {
    TextStyle style;
    style.PixelSize = size;
    style.RichText = richText;
    return style;
}

std::string Plain(const TextLine& line) {
    std::string out;
    for (const PlacedGlyph& g : line.Glyphs) out += static_cast<char>(g.Code);
    return out;
}

struct WidthCase {
    const char* Name;
    std::string Text;
    bool RichText;
    std::string MeasuredAs; // plain text of the same width
};

TEST(TextMetrics, TheWidestLineIsMeasuredAsItIsDrawn) {
    const WidthCase cases[] = {
        {"colour tags take no room", "<color=red>Error</color>", true, "Error"},
        {"tags are text with rich text off", "<b>E</b>", false, "<b>E</b>"},
        {"nested tags", "<b><i>ab</i></b><size=30>c</size>", true, "abc"},
        {"an unknown tag is text", "<x>", true, "<x>"},
        {"an unclosed tag is text", "a<b", true, "a<b"},
        {"an empty value is text", "<color=>", true, "<color=>"},
        {"a tag holds no line break", "<color=\nred>", true, "<color="},
        {"the widest line", "ab\nabcd\nabc", true, "abcd"},
        {"a carriage return takes no room", "ab\r\ncd", true, "ab"},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FLOAT_EQ(TextMetrics::PreferredWidth(c.Text, 20.0f, c.RichText),
                        TextMetrics::PreferredWidth(c.MeasuredAs, 20.0f, false));
    }
    // Proportional widths: the same text at twice the size is twice as wide, which lets a
    // snapshot drawn at a smaller scale wrap where the full-size label does.
    const float menu = TextMetrics::PreferredWidth("Menu", 40.0f);
    EXPECT_NEAR(TextMetrics::PreferredWidth("Menu", 20.0f) * 2.0f, menu, 1e-3f);
    EXPECT_GT(menu, 100.0f) << "DejaVu Sans is wider than half an em a letter";
    float czech = 0.0f;
    for (char32_t cp : std::u32string(U"Příště")) czech += TextLayout::Shared().Advance(cp, Style(20.0f));
    EXPECT_FLOAT_EQ(TextMetrics::PreferredWidth("Příště", 20.0f), czech) << "one advance per code point, not per byte";
    EXPECT_FLOAT_EQ(TextMetrics::PreferredWidth("abc", -5.0f), 0.0f) << "negative sizes measure nothing";
    EXPECT_FLOAT_EQ(TextMetrics::PreferredHeight("a\nb\n", 10.0f, 2.0f),
                    3 * TextLayout::Shared().LineHeight(Style(10.0f)) * 2.0f);
}

TEST(TextLayout, LinesWrapAtTheLastSpaceAndLongWordsBreakWithin) {
    const TextLayout& layout = TextLayout::Shared();
    const TextStyle style = Style(20.0f);
    const float word = layout.Width("Hledejte", style);
    auto lines = layout.Lines("Hledejte rovnou plochu", style, word + 1.0f);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Plain(lines[0]), "Hledejte");
    EXPECT_EQ(Plain(lines[1]), "rovnou");
    EXPECT_EQ(Plain(lines[2]), "plochu");
    EXPECT_FLOAT_EQ(lines[1].Width, layout.Width("rovnou", style));
    // Exactly its own width keeps a text on one line.
    EXPECT_EQ(layout.Lines("Menu", Style(40.0f), layout.Width("Menu", Style(40.0f))).size(), 1u);
    lines = layout.Lines("abcdefgh", style, layout.Width("abc", style) + 0.5f);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Plain(lines[2]), "gh");
    // Glyphs that take no room still end a line after as many as its width could show.
    std::string marks;
    for (int i = 0; i < 10000; ++i) marks += "\u0301";
    lines = layout.Lines(marks, style, 100.0f);
    EXPECT_GT(lines.size(), 1u);
    for (const TextLine& line : lines) EXPECT_LE(line.Glyphs.size(), 100u / 2u + 9u);
}

struct BoxCase {
    const char* Name;
    VerticalAlignment Alignment;
    int Lines;           // of text, "1" to "N"
    int BoxLines;        // the box's height in lines
    std::string First;   // the first shown line
    std::string Last;    // the last shown line
    float FirstTopLines; // where the first shown line's top is, in lines below the box's top
};

TEST(TextLayout, ABoxShowsItsLinesByItsVerticalAlignment) {
    const TextLayout& layout = TextLayout::Shared();
    const TextStyle style = Style(20.0f);
    const float lh = layout.LineHeight(style);
    const BoxCase cases[] = {
        {"fits, top", VerticalAlignment::Top, 2, 4, "1", "2", 0.0f},
        {"fits, middle", VerticalAlignment::Middle, 2, 4, "1", "2", 1.0f},
        {"fits, bottom", VerticalAlignment::Bottom, 2, 4, "1", "2", 2.0f},
        {"too tall, top: the first lines", VerticalAlignment::Top, 100, 3, "1", "3", 0.0f},
        {"too tall, middle: the first lines", VerticalAlignment::Middle, 100, 3, "1", "3", 0.0f},
        {"too tall, bottom: the last lines, as a console", VerticalAlignment::Bottom, 100, 3, "98", "100", 0.0f},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string text;
        for (int i = 1; i <= c.Lines; ++i) text += (i > 1 ? "\n" : "") + std::to_string(i);
        const TextBlock block = layout.InBox(text, style, {300.0f, lh * static_cast<float>(c.BoxLines)}, c.Alignment);
        ASSERT_FALSE(block.Lines.empty());
        EXPECT_EQ(Plain(block.Lines.front()), c.First);
        EXPECT_EQ(Plain(block.Lines.back()), c.Last);
        EXPECT_NEAR(block.FirstTop, c.FirstTopLines * lh, 1e-2f);
        EXPECT_LE(block.Lines.size(), static_cast<std::size_t>(c.BoxLines));
    }
}

// An on-screen log of any length: what a box lays out is bounded by the box, and a bottom-aligned
// box still shows the newest line last.
TEST(TextLayout, AnyLengthOfTextIsLaidOutWithinTheBoxesBounds) {
    const TextLayout& layout = TextLayout::Shared();
    const TextStyle style = Style(24.0f);
    std::string log;
    for (int i = 0; i < 200000; ++i) log += " \n 1/5/2026 10:00:00 AM - entry " + std::to_string(i);
    ASSERT_GT(log.size(), 4u << 20);
    const glm::vec2 box{1040.0f, 1520.0f};
    const std::string_view tail = layout.ShownPart(log, style, box, VerticalAlignment::Bottom);
    EXPECT_LE(tail.size(), 1u << 20);
    EXPECT_TRUE(std::string_view(log).ends_with(tail));
    const std::string_view head = layout.ShownPart(log, style, box, VerticalAlignment::Top);
    EXPECT_LE(head.size(), 1u << 20);
    EXPECT_TRUE(std::string_view(log).starts_with(head));
    const TextBlock block = layout.InBox(log, style, box, VerticalAlignment::Bottom);
    ASSERT_FALSE(block.Lines.empty());
    EXPECT_EQ(Plain(block.Lines.back()), " 1/5/2026 10:00:00 AM - entry 199999");
    EXPECT_LE(block.Lines.size(), static_cast<std::size_t>(box.y / block.LineHeight) + 1);
    // A single line of any length, and a box as large as can be, too.
    const std::string line(4u << 20, 'x');
    EXPECT_LE(layout.ShownPart(line, Style(1.0f), {1e9f, 1e9f}, VerticalAlignment::Top).size(), 1u << 20);
    EXPECT_EQ(layout.InBox(line, style, {-5.0f, std::numeric_limits<float>::quiet_NaN()}, VerticalAlignment::Middle).Lines.size(),
              0u);
}

TEST(TextLayout, AFontThatCannotBeReadIsNamed) {
    try {
        TextLayout layout("/nonexistent/font.ttf");
        ADD_FAILURE() << "no error";
    } catch (const FontError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/font.ttf"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace Platform
