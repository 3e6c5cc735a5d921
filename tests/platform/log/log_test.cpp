/*
 * Pins down who receives a logged message, in what order and in what form. Each Log test holds a
 * ScopedLogCapture from its first line, logs through the static Log calls and compares what the
 * listeners or the capture kept. Listeners are lambdas that refer to the test's own locals, so
 * each one is removed before those locals go out of scope. The ConsoleSink tests go round Log:
 * they call the tag conversion directly or write one message to a temporary file and read it back.
 */
#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace Platform;

namespace {

// What a ConsoleSink wrote into a temporary file.
std::string WrittenBy(bool colours, const LogMessage& message) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    ConsoleSink sink(file, colours);
    sink.Write(message);
    // Switching one stream from writing to reading needs a reposition in between; this also
    // flushes what the sink wrote and returns to the first byte.
    std::rewind(file);
    std::string text;
    // The int keeps EOF distinct from a 0xFF byte, which a char could confuse with it.
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

} // namespace

TEST(Log, ListenersHearOnlyMainThreadMessagesWithTextStackAndLevel) {
    ScopedLogCapture capture;
    std::vector<LogMessage> heard;
    LogListenerId id = Log::AddMessageListener([&](const LogMessage& m) { heard.push_back(m); });

    Log::Info("on main");
    // Joining at once fixes the worker's message as the second of four, so the order expected from
    // the capture does not depend on scheduling.
    std::thread([] { Log::Error("from a worker"); }).join();
    Log::Write(LogLevel::Error, "with stack", "at Foo()\nat Bar()");
    Log::RemoveMessageListener(id);
    Log::Info("after removal");

    // Four messages are logged, but the worker's and the one after removal must not arrive. The
    // assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].Text, "on main");
    EXPECT_EQ(heard[0].Level, LogLevel::Info);
    EXPECT_EQ(heard[0].StackTrace, "");
    EXPECT_EQ(heard[1].Text, "with stack");
    EXPECT_EQ(heard[1].Level, LogLevel::Error);
    EXPECT_EQ(heard[1].StackTrace, "at Foo()\nat Bar()");
    // The sinks see every message, whatever the thread.
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"I: on main", "E: from a worker", "E: with stack", "I: after removal"}));
}

TEST(Log, AListenerMayUnsubscribeItselfWhileNotified) {
    ScopedLogCapture capture;
    int calls = 0;
    // Declared ahead of the registration because the lambda reads it by reference when called, by
    // which time it holds the real id.
    LogListenerId id = 0;
    id = Log::AddMessageListener([&](const LogMessage&) {
        ++calls;
        Log::RemoveMessageListener(id);
    });
    Log::Info("one");
    Log::Info("two");
    EXPECT_EQ(calls, 1);
}

TEST(Log, AMessageLoggedByAListenerIsDeliveredAfterTheCurrentOneNeverRecursively) {
    ScopedLogCapture capture;
    std::vector<std::string> heard;
    int depth = 0;
    bool nested = false;
    // The first listener echoes every message once (as an on-screen log that reports itself
    // would); the second only records.
    LogListenerId echo = Log::AddMessageListener([&](const LogMessage& m) {
        // The depth is above zero only while this listener runs, so a recursive delivery would
        // enter with 1 and set the flag for good.
        nested = nested || depth > 0;
        ++depth;
        heard.push_back("echo:" + m.Text);
        // The prefix test ends the chain: without it "shown first" would log "shown shown first",
        // and so on without end.
        if (m.Text.rfind("shown ", 0) != 0) Log::Info("shown " + m.Text);
        --depth;
    });
    LogListenerId record = Log::AddMessageListener([&](const LogMessage& m) { heard.push_back("record:" + m.Text); });

    Log::Info("first");
    Log::Info("second");
    Log::RemoveMessageListener(echo);
    Log::RemoveMessageListener(record);

    EXPECT_FALSE(nested);
    // "shown first" is logged before the second listener has heard "first", yet "record:first"
    // precedes "echo:shown first": a nested message waits until every listener has had the current
    // one.
    EXPECT_EQ(heard, (std::vector<std::string>{"echo:first", "record:first", "echo:shown first", "record:shown first",
                                               "echo:second", "record:second", "echo:shown second", "record:shown second"}));
    // The sinks get every message at once, in the order logged.
    EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"first", "shown first", "second", "shown second"}));
}

TEST(Log, AListenerKnowsTheMessagesThatItsOwnHandlingLedTo) {
    ScopedLogCapture capture;
    std::vector<std::string> heard;
    LogListenerId a = 0, c = 0;
    a = Log::AddMessageListener([&](const LogMessage& m) {
        heard.push_back("a:" + m.Text + (Log::IsEchoOf(a) ? " (echo)" : ""));
        if (m.Text == "start") Log::Info("from a");
    });
    c = Log::AddMessageListener([&](const LogMessage& m) {
        heard.push_back("c:" + m.Text + (Log::IsEchoOf(c) ? " (echo)" : ""));
        if (m.Text == "from a") Log::Info("from c");
    });
    Log::Info("start");
    Log::Info("later");
    Log::RemoveMessageListener(a);
    Log::RemoveMessageListener(c);
    // "from a" is an echo for a but news to c. The answer "from c" is an echo for both, since c
    // logged it while handling a message that a had caused. "later" starts afresh, so neither
    // marks it.
    EXPECT_EQ(heard, (std::vector<std::string>{"a:start", "c:start", "a:from a (echo)", "c:from a", "a:from c (echo)",
                                               "c:from c (echo)", "a:later", "c:later"}));
    EXPECT_FALSE(Log::IsEchoOf(a)) << "outside a notification nothing is an echo";
}

TEST(Log, CaptureKeepsOrderAndLevelsAcrossThreads) {
    ScopedLogCapture capture;
    Log::Info("<color=red>red at info level</color>");
    Log::Error("plain error");
    std::thread([] { Log::Info("worker"); }).join();
    Log::Info("last");
    const auto messages = capture.Sink().Messages();
    ASSERT_EQ(messages.size(), 4u);
    // Colour tags are part of the text; the level is what the caller chose.
    EXPECT_EQ(messages[0].Text, "<color=red>red at info level</color>");
    EXPECT_EQ(messages[0].Level, LogLevel::Info);
    EXPECT_EQ(capture.Lines(),
              (std::vector<std::string>{"I: <color=red>red at info level</color>", "E: plain error", "I: worker", "I: last"}));
    capture.Clear();
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(ConsoleSink, TurnsColourTagsIntoTerminalColours) {
    struct Case {
        const char* Text;
        const char* Terminal;
    } cases[] = {
        {"plain", "plain"},
        {"<color=red>Error</color>", "\x1b[31mError\x1b[0m"},
        {"<color=yellow>Opened from backgroud?</color>", "\x1b[33mOpened from backgroud?\x1b[0m"},
        {"a <color=green>ok</color> b", "a \x1b[32mok\x1b[0m b"},
        // Tags the console does not know stay as they are.
        {"<color=blue>x</color>", "<color=blue>x\x1b[0m"},
        {"<b>bold</b> < 3", "<b>bold</b> < 3"},
        {"<color=red", "<color=red"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Opening and closing tags are converted independently: the unknown blue tag stays, while
        // its closing tag still becomes the reset code.
        EXPECT_EQ(ConsoleSink::ToTerminal(c.Text), c.Terminal) << c.Text;
    }
}

TEST(ConsoleSink, LeavesTextUntouchedWithoutATerminal) {
    const LogMessage message{"<color=green>Saved</color>", "", LogLevel::Info};
    // Two spaces follow "[info]" and one follows "[error]", so the text starts in the same column
    // for both levels.
    EXPECT_EQ(WrittenBy(false, message), "[info]  <color=green>Saved</color>\n");
    EXPECT_EQ(WrittenBy(true, message), "[info]  \x1b[32mSaved\x1b[0m\n");
    // A stack trace follows on its own line; the empty one above adds no blank line.
    EXPECT_EQ(WrittenBy(false, {"bad", "at X()", LogLevel::Error}), "[error] bad\nat X()\n");
}
