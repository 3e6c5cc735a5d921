#include "platform/log/quote_for_message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* What;
    std::string In;
    std::string Out;
};

TEST(QuoteForMessageTest, KeepsPrintableUtf8AndEscapesEverythingElse) {
    // The NUL case passes its length of 4, since a string made from the bare literal would stop at
    // the NUL. Literals are split where the next character is a hex digit, which the \x escape
    // would otherwise take in.
    const Case cases[] = {
        {"plain text", "Layer \"A\" 1", "Layer \"A\" 1"},
        {"accented and wide text", "Načítání… 日本 😀", "Načítání… 日本 😀"},
        {"terminal escape", "a\x1b[31mred", "a\\x1B[31mred"},
        {"breaks and tabs", "a\nb\r\tc", "a\\nb\\r\\tc"},
        {"NUL and DEL", std::string("x\0y\x7f", 4), "x\\x00y\\x7F"},
        {"backslash stays unambiguous", "C:\\x41", "C:\\\\x41"},
        {"lone continuation byte", "a\x80z", "a\\x80z"},
        {"truncated sequence at the end", "ok\xe2\x80", "ok\\xE2\\x80"},
        {"overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
        {"encoded surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"C1 control",
         "\xc2\x9b"
         "2J",
         "\\u{009B}2J"},
        {"bidirectional override",
         "abc\xe2\x80\xae"
         "def",
         "abc\\u{202E}def"},
        {"line separator",
         "a\xe2\x80\xa8"
         "b",
         "a\\u{2028}b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform::QuoteForMessage(c.In), c.Out) << c.What;
}

} // namespace
