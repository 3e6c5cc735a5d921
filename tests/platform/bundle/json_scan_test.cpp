// The JSON event scanner: it takes what a JSON parser takes and refuses what it refuses (bar the
// UTF-8 it does not check), and reports strings and numbers as their text, escapes flagged.

#include "platform/bundle/json_scan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace Platform;

namespace {

// Every event as a line of a transcript.
struct Transcript {
    // Grows by one entry per callback, in call order, so comparing the whole vector checks nesting
    // and sequence as well as the values.
    std::vector<std::string> Events;
    bool StartObject() { return Add("{"); }
    bool EndObject() { return Add("}"); }
    bool StartArray() { return Add("["); }
    bool EndArray() { return Add("]"); }
    // The view is copied into an owned string, so the entry stays valid whatever storage the view
    // refers to.
    bool Key(std::string_view text, bool escaped) { return Add("key " + std::string(text) + (escaped ? " (escaped)" : "")); }
    bool String(std::string_view text, bool escaped) {
        return Add("string " + std::string(text) + (escaped ? " (escaped)" : ""));
    }
    bool Number(std::string_view text) { return Add("number " + std::string(text)); }
    bool Bool(bool value) { return Add(value ? "true" : "false"); }
    bool Null() { return Add("null"); }
    // The true returned here is what each callback passes back to the scanner, which lets the pass
    // go on.
    bool Add(std::string event) {
        Events.push_back(std::move(event));
        return true;
    }
};

TEST(JsonScan, ReportsStringsAndNumbersAsTheirText) {
    Transcript t;
    // The text between the quotes is reported as written: `a\"b` keeps its backslash, and
    // `-0.5e+3` is not turned into -500. The empty string gives "string " with nothing after the
    // blank.
    ASSERT_TRUE(ScanJson(R"( {"a\"b": [1, -0.5e+3, "x\\y", true, false, null, {}, []], "c": {"d": ""}} )", t));
    EXPECT_EQ(t.Events, (std::vector<std::string>{"{",
                                                  R"(key a\"b (escaped))",
                                                  "[",
                                                  "number 1",
                                                  "number -0.5e+3",
                                                  R"(string x\\y (escaped))",
                                                  "true",
                                                  "false",
                                                  "null",
                                                  "{",
                                                  "}",
                                                  "[",
                                                  "]",
                                                  "]",
                                                  "key c",
                                                  "{",
                                                  "key d",
                                                  "string ",
                                                  "}",
                                                  "}"}));
}

TEST(JsonScan, TakesWhatAJsonParserTakes) {
    const char* texts[] = {
        // Taken.
        "0", "-0", "12.5e-3", "1E9", "\"\"", "[]", "{}", "[[[]]]", " \t\r\n[1 , 2]\n", R"({"a":{"b":[{"c":null}]}})",
        R"("\u00e9\n\"\/")", "\"long string of more than sixteen letters, twice over: more than sixteen letters\"",
        "12345678901234567890123456789", "[0.00999999776482582,-0.00999999776482582]",
        // Refused.
        "", " ", "01", "1.", ".5", "-", "1e", "+1", "[1,]", "[,1]", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{1:2}", "[1 2]", "tru",
        "nul", "True", "[1]]", "[[1]", "1 2", "\"open", "\"a\\\"", "\"tab\there\"", "[1]x", "{\"a\":1}}"};
    for (const char* text : texts) {
        Transcript t;
        // nlohmann's answer decides what is right, so the two groups in the list only guide the
        // reader. A text put in the wrong group would not fail.
        EXPECT_EQ(ScanJson(text, t), nlohmann::json::accept(text)) << "\"" << text << "\"";
    }
    // A NUL byte is never JSON.
    Transcript t;
    // The length is given because a view made from the bare pointer would stop at the NUL and hold
    // the valid text `[1]`.
    EXPECT_FALSE(ScanJson(std::string_view("[1]\0", 4), t));
    EXPECT_FALSE(ScanJson(std::string_view("\"a\0b\"", 5), t));
}

TEST(JsonScan, AHandlerThatRefusesEndsThePass) {
    struct RefusesNumbers : Transcript {
        // This hides the base's Number, which is not virtual. It takes effect because the scanner
        // is handed the handler as its own type, not as a Transcript.
        bool Number(std::string_view) { return false; }
    } handler;
    EXPECT_FALSE(ScanJson(R"(["a", 1, "b"])", handler));
    // The 1 ends the pass: what came before it is on record, but neither "string b" nor the
    // closing "]" follows.
    EXPECT_EQ(handler.Events, (std::vector<std::string>{"[", "string a"}));
}

} // namespace
