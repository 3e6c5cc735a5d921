// The shared JSON reader: what it says about files it cannot use and values it refuses.
#include "platform/json/json_reader.h"

#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Platform::Json::Error;
using Platform::Json::json;
using Platform::Json::Reader;
using TestSupport::TempFolder;

// Turns the outcome of `read` into a string, so that one comparison covers both the refusal and
// its wording. Only the reader's own Error is caught; another exception type escapes and fails the
// test.
std::string Refusal(const auto& read) {
    try {
        read();
    } catch (const Error& e) {
        return e.what();
    }
    return "accepted";
}

// The limit in bytes, and the words that name the document in the message about its size.
constexpr Platform::Fs::SizeCap k_Cap{1024, "a test document"};

TEST(JsonReader, FilesItCannotUseAreNamedWithTheReason) {
    TempFolder folder;
    const std::string broken = folder.Write("broken.json", "{\"a\": ").string();
    EXPECT_EQ(Refusal([&] { Platform::Json::ReadFile(folder.File("none.json"), k_Cap); }),
              folder.File("none.json") + ": cannot be read (no such file)");
    EXPECT_EQ(Refusal([&] { Platform::Json::ReadFile(folder.Path(), k_Cap); }),
              folder.Path().string() + ": is a directory, not a file");
    // A device yields zero bytes without end, so it has to be refused by its kind and not by
    // reading it.
    EXPECT_EQ(Refusal([] { Platform::Json::ReadFile("/dev/zero", k_Cap); }), "/dev/zero: is not a regular file");
    // The text is six characters long, so the input runs out at column 7. Only the start is
    // compared, which leaves the rest of the parser's wording free.
    EXPECT_THAT(Refusal([&] { Platform::Json::ReadFile(broken, k_Cap); }),
                ::testing::StartsWith(broken + ": not valid JSON (parse error at line 1, column 7"));
    EXPECT_EQ(Platform::Json::ReadFile(folder.Write("ok.json", "{\"a\": 1}"), k_Cap)["a"], 1);
    // One byte above the cap: refused with the sizes, whatever it holds.
    const std::string large = folder.Write("large.json", "[" + std::string(1023, ' ') + "]").string();
    EXPECT_EQ(Refusal([&] { Platform::Json::ReadFile(large, k_Cap); }),
              large + ": 1.0 KiB (1025 bytes), more than the 1 KiB a test document may hold");
    // 1 + 1022 + 1 = 1024 bytes, exactly the cap, is still accepted.
    EXPECT_EQ(Platform::Json::ReadFile(folder.Write("full.json", "[" + std::string(1022, ' ') + "]"), k_Cap), json::array());
}

TEST(JsonReader, NothingButWhiteSpaceMayFollowTheDocument) {
    using namespace std::string_literals;
    struct Case {
        std::string Text;
        std::string Refusal; // empty: accepted
    };
    // The `s` suffix keeps the NUL bytes in the text; a plain literal would be cut at the first
    // one. The object takes columns 1 to 8, so a NUL right behind it is at column 9, and an `x`
    // after a space at column 10.
    const Case cases[] = {
        {"{\"a\": 1}\n\t ", ""},
        {"{\"a\": 1}\0"s, "f.json: not valid JSON (a NUL byte at line 1, column 9, after the end of the document)"},
        {"{\"a\": 1}\n\0{\"b\": 2}"s, "f.json: not valid JSON (a NUL byte at line 2, column 1, after the end of the document)"},
        {"{\"a\": 1} x", "f.json: not valid JSON (parse error at line 1, column 10: syntax error while parsing value - invalid "
                         "literal; last read: '1} x'; expected end of input)"},
        {"{\"a\": 1} {}", "f.json: not valid JSON (parse error at line 1, column 10: syntax error while parsing value - "
                          "unexpected '{'; expected end of input)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Refusal([&] { Platform::Json::Parse(c.Text, "f.json"); }), c.Refusal.empty() ? "accepted" : c.Refusal);
    }
}

TEST(JsonReader, ErrorsCarryTheEscapedPointerOfTheValue) {
    const Reader r("f.json");
    const json doc = json::parse(R"({"a/b": {"c~d": [1, "x"]}, "_note": "comment", "e": 1})");
    // Child escapes only the key it adds: the parent "/a~1b" is passed in escaped form and stays
    // as it is, "c~d" becomes "c~0d", and the array index is added as a plain number.
    EXPECT_EQ(Refusal([&] { r.Number(doc["a/b"]["c~d"][1], Platform::Json::Child(Platform::Json::Child("/a~1b", "c~d"), 1)); }),
              "f.json: /a~1b/c~0d/1: expected a number");
    EXPECT_EQ(Platform::Json::Child("/x", "a/b~"), "/x/a~1b~0");
    // "_note" is not in the list of allowed keys either, yet the complaint is about "e": the
    // leading underscore marks a comment.
    EXPECT_EQ(Refusal([&] { r.Keys(doc, "", {"a/b"}); }), "f.json: /e: unknown field") << "comments pass, others do not";
    EXPECT_EQ(Refusal([&] { r.Require(doc, "z", ""); }), "f.json: /z: missing");
    // The root's pointer is the empty string, which the message shows as "/".
    EXPECT_EQ(Refusal([&] { r.Keys(json::array(), "", {"a"}); }), "f.json: /: expected an object");
}

TEST(JsonReader, NumbersAreFiniteAndInRangeBeforeTheyAreNarrowed) {
    const Reader r("f.json");
    const json doc = json::parse(R"([1e308, 18446744073709551615, -5, 3, 0.25])");
    // 1e308 fits a double but not a float, so Float refuses what Number accepts on the next line.
    EXPECT_EQ(Refusal([&] { r.Float(doc[0], "/0"); }), "f.json: /0: expected a number of at most 3.4e+38 in size, got 1e+308");
    EXPECT_EQ(r.Number(doc[0], "/0"), 1e308);
    // This is 2^64 - 1, too large for a signed 64-bit integer; converted to one before the check
    // it would turn into -1, and the message would show the wrong value.
    EXPECT_EQ(Refusal([&] { r.Integer(doc[1], "/1", 0, 100); }),
              "f.json: /1: expected a whole number from 0 to 100, got 18446744073709551615");
    EXPECT_EQ(Refusal([&] { r.Integer(doc[2], "/2", 0, 100); }), "f.json: /2: expected a whole number from 0 to 100, got -5");
    EXPECT_EQ(Refusal([&] { r.Integer(doc[3], "/3", 5, 100); }), "f.json: /3: expected a whole number from 5 to 100, got 3");
    EXPECT_EQ(r.Integer(doc[3], "/3", -10, 10), 3);
    EXPECT_EQ(Refusal([&] { r.Number(doc[4], "/4", 1, 2); }), "f.json: /4: expected a number from 1 to 2, got 0.25");
    // JSON text has no way to write infinity, so the value is built directly.
    EXPECT_EQ(Refusal([&] { r.Number(json(std::numeric_limits<double>::infinity()), "/5"); }),
              "f.json: /5: expected a finite number, got inf");
}

} // namespace
