/*
 * Checks text sizes that are computed from character counts: a table gives the visible length of
 * the widest line for each string, and the expected width follows from that same number. Height
 * and negative sizes are checked directly.
 */
#include "platform/ui/text_metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace Platform {
namespace {

struct WidthCase {
    std::string Name;
    std::string Text;
    bool RichText;
    int Characters;
};

class TextWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(TextWidth, CountsVisibleCodePointsOfTheWidestLine) {
    const auto& c = GetParam();
    EXPECT_EQ(TextMetrics::WidestLineLength(c.Text, c.RichText), c.Characters);
    // A character is half the font size wide, so "Layer 1" with 7 characters measures 70 at size
    // 20.
    EXPECT_FLOAT_EQ(TextMetrics::PreferredWidth(c.Text, 20.0f, c.RichText), c.Characters * 10.0f);
}

// With rich text off, tags count as text: 11 characters, then E, then 8 make 20. Names become test
// names, so they hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, TextWidth,
                         ::testing::Values(WidthCase{"Empty", "", true, 0}, WidthCase{"Plain", "Layer 1", true, 7},
                                           WidthCase{"Utf8", "P\xc5\x99\xc3\xad\xc5\xa1t\xc4\x9b", true, 6}, // Příště
                                           WidthCase{"WidestLine", "ab\nabcd\nabc", true, 4},
                                           WidthCase{"ColourTags", "<color=red>Error</color>", true, 5},
                                           WidthCase{"ColourTagsShownWhenOff", "<color=red>E</color>", false, 20},
                                           WidthCase{"NestedTags", "<b><i>ab</i></b><size=30>c</size>", true, 3},
                                           WidthCase{"UnknownTagIsText", "<x>", true, 3},
                                           WidthCase{"UnclosedTagIsText", "a<b", true, 3},
                                           WidthCase{"EmptyValueIsText", "<color=>", true, 8},
                                           WidthCase{"CarriageReturnTakesNoRoom", "ab\r\ncd", true, 2}),
                         [](const auto& info) { return info.param.Name; });

TEST(TextMetrics, HeightGrowsWithLinesAndSpacing) {
    EXPECT_FLOAT_EQ(TextMetrics::PreferredHeight("", 10.0f), 12.0f);
    // The trailing newline opens a third line: 3 lines of 12, times spacing 2, give 72.
    EXPECT_FLOAT_EQ(TextMetrics::PreferredHeight("a\nb\n", 10.0f, 2.0f), 72.0f);
    EXPECT_FLOAT_EQ(TextMetrics::PreferredWidth("abc", -5.0f), 0.0f) << "negative sizes measure nothing";
}

} // namespace
} // namespace Platform
