// The readers of command-line values every subcommand shares: each takes exactly its kind of
// value and refuses every other text with one line naming the option and the value.
#include "app/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace {

using namespace OrvantoApp;

// A text is judged as digits first and against the range second, so a number too large for the
// type is still called out of range. 2147483647 is the last value accepted and 2147483648 the
// first refused; 99999999999999999999 does not fit even 64 bits and must get the same range
// message, not "not a number".
TEST(Arguments, WholeNumbersAreDecimalDigitsOnly) {
    struct Case {
        const char* Text;
        std::optional<std::int64_t> Value;
        // Empty when the text is accepted, so the same two comparisons serve good and bad cases.
        const char* Error;
    };
    const Case cases[] = {
        {"0", 0, ""},
        {"-7", -7, ""},
        {"2147483647", 2147483647, ""},
        {"0x10", std::nullopt, "--n 0x10: not a number (a whole number from -2147483648 to 2147483647 is expected)"},
        {"+1", std::nullopt, "--n +1: not a number (a whole number from -2147483648 to 2147483647 is expected)"},
        {" 1", std::nullopt, "--n  1: not a number (a whole number from -2147483648 to 2147483647 is expected)"},
        {"1.0", std::nullopt, "--n 1.0: not a number (a whole number from -2147483648 to 2147483647 is expected)"},
        {"-", std::nullopt, "--n -: not a number (a whole number from -2147483648 to 2147483647 is expected)"},
        {"", std::nullopt, "--n '': not a number (a whole number from -2147483648 to 2147483647 is expected)"},
        {"2147483648", std::nullopt, "--n 2147483648: out of range (-2147483648 to 2147483647)"},
        {"99999999999999999999", std::nullopt, "--n 99999999999999999999: out of range (-2147483648 to 2147483647)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto parsed = ParseWholeNumber("--n", c.Text, INT32_MIN, INT32_MAX);
        // Compares two optionals: a refused text must give no value at all, not a zero.
        EXPECT_EQ(parsed.Value, c.Value);
        EXPECT_EQ(parsed.Error, c.Error);
    }
}

TEST(Arguments, DecimalsAreFiniteAndInRange) {
    // The first element spells out std::pair so that the list's type can be deduced; the other
    // braces convert to it. "1e-3" and "5." lie exactly on the two bounds, which are therefore
    // inclusive.
    for (const auto& [text, value] : {std::pair{"0.25", 0.25}, {"1", 1.0}, {"1e-3", 1e-3}, {".5", 0.5}, {"5.", 5.0}}) {
        SCOPED_TRACE(text);
        const auto parsed = ParseDecimal("--x", text, 1e-3, 5.0);
        ASSERT_TRUE(parsed.Value) << parsed.Error;
        // Exact comparison on purpose: parsing must give the same double as the compiler does for
        // the literal, with no rounding tolerance.
        EXPECT_EQ(*parsed.Value, value);
    }
    const std::string notANumber = ": not a number (a decimal number from 0.001 to 5 is expected)";
    // Several of these are forms that strtod would take in whole or in part: nan, inf, the
    // hexadecimal 0x1p-3, a leading space, or the 1 of "1,5".
    for (const char* text : {"nan", "NaN", "inf", "-inf", "infinity", "0x1p-3", " 1", "1 ", "1,5", "e5", "1e", "--1", ""}) {
        SCOPED_TRACE(text);
        const auto parsed = ParseDecimal("--x", text, 1e-3, 5.0);
        EXPECT_FALSE(parsed.Value);
        EXPECT_EQ(parsed.Error, std::string("--x ") + (*text ? text : "''") + notANumber);
    }
    // All are well-formed decimals, so the range message applies. 1e400 is too large for a double
    // and 1e-400 too small, yet neither may be reported as malformed.
    for (const char* text : {"0", "-1", "5.0001", "1e400", "1e-400"}) {
        SCOPED_TRACE(text);
        const auto parsed = ParseDecimal("--x", text, 1e-3, 5.0);
        EXPECT_FALSE(parsed.Value);
        EXPECT_EQ(parsed.Error, std::string("--x ") + text + ": out of range (0.001 to 5)");
    }
}

TEST(Arguments, SizesAreTwoWholeNumbersInRange) {
    const auto good = ParseSize("--size", "460x1000", 100, 8192, "460x1000");
    ASSERT_TRUE(good.Value) << good.Error;
    EXPECT_EQ(good.Value->Width, 460);
    EXPECT_EQ(good.Value->Height, 1000);
    // Malformed sizes and sizes out of range share one message. 99x1000 is one below the minimum
    // width, 460x8193 one above the maximum height, and 9999999999 does not fit 32 bits.
    for (const char* text : {"460x1000junk", "460x", "x1000", "460*1000", "+460x1000", "460x-1000", " 460x1000", "99x1000",
                             "460x8193", "9999999999x1", ""}) {
        SCOPED_TRACE(text);
        const auto parsed = ParseSize("--size", text, 100, 8192, "460x1000");
        EXPECT_FALSE(parsed.Value);
        EXPECT_EQ(parsed.Error, std::string("--size ") + (*text ? text : "''") +
                                    ": expected WIDTHxHEIGHT, e.g. 460x1000, each from 100 to 8192");
    }
}

TEST(Arguments, ClockTexts) {
    const auto clock = ParseClock("--clock", "2026-01-05T10:00:00+01:00");
    ASSERT_TRUE(clock.Value && clock.Value->Fixed) << clock.Error;
    const Platform::LocalDateTime fixed = *clock.Value->Fixed;
    // UTC is the local time minus the offset: 10:00 at +01:00 is 09:00 UTC, kept together with the
    // offset of 60 minutes.
    EXPECT_EQ(fixed, (Platform::LocalDateTime{Platform::WallClock::TicksFromUtc(2026, 1, 5, 9, 0, 0), 60}));
    const auto utc = ParseClock("--clock", "2026-01-05T09:00Z").Value;
    ASSERT_TRUE(utc && utc->Fixed);
    EXPECT_EQ(utc->Fixed->utcTicks, fixed.utcTicks);
    EXPECT_EQ(utc->Fixed->offsetMinutes, 0);
    // The minutes of a negative offset count in the same direction as its hours: 04:30 plus 4 h 30
    // min is again 09:00 UTC.
    const auto west = ParseClock("--clock", "2026-01-05T04:30:00-04:30").Value;
    ASSERT_TRUE(west && west->Fixed);
    EXPECT_EQ(west->Fixed->utcTicks, fixed.utcTicks);
    EXPECT_EQ(ParseClock("--clock", "2024-02-29T00:00").Error, "") << "a leap day";
    const auto now = ParseClock("--clock", "now");
    ASSERT_TRUE(now.Value);
    // "now" is a valid value without a fixed time, which sets it apart from a refused text, where
    // the value itself is absent.
    EXPECT_FALSE(now.Value->Fixed);

    const std::string expected = ": expected a date and time such as 2026-01-05T10:00:00+01:00, or now";
    // Signs inside a field, fields of one digit, trailing text and numbers no date can have all
    // get the general message. Day 00 belongs here too, while a day up to 31 that its month lacks
    // gets the message naming the day.
    for (const char* bad : {"", "2026-01-05", "2026-13-05T10:00", "2026-01-05T10:00+1", "2026-01-05T25:00", "tomorrow",
                            "2026-01-05T-5:-9", "2026-01-05T10:00+-1:00", "2026-01-05T10:00-+1:00", "2026-01-05T+5:09",
                            "2026-1-05T10:00", "2026-01-05T10:00:5", "2026-01-05T10:00:60", "2026-01-05T10:00+15:00",
                            "2026-01-05T10:00Zjunk", "0000-01-05T10:00", "2026-01-00T10:00", "2026-01-05 10:00"}) {
        SCOPED_TRACE(bad);
        const auto parsed = ParseClock("--clock", bad);
        EXPECT_FALSE(parsed.Value);
        EXPECT_EQ(parsed.Error, std::string("--clock ") + (*bad ? bad : "''") + expected);
    }
    EXPECT_EQ(ParseClock("--clock", "2026-02-29T10:00").Error, "--clock 2026-02-29T10:00: there is no day 29 in 2026-02");
    EXPECT_EQ(ParseClock("--clock", "2026-04-31T10:00").Error, "--clock 2026-04-31T10:00: there is no day 31 in 2026-04");
}

} // namespace
