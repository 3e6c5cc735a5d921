#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class LogLevel { Info, Error };

// What a failure says of itself, for messages: what() of a std::exception, "unknown exception"
// for anything else thrown.
std::string DescribeException(std::exception_ptr error);
// The stack trace of a caught failure, as the log carries it: the failure's type and message, then
// where it was caught, e.g. "std::runtime_error: no target\n  at Component.Update of Canvas/X (Thrower)".
std::string ExceptionTrace(std::exception_ptr error, std::string_view where);

struct LogMessage {
    std::string Text;
    std::string StackTrace; // may be empty
    LogLevel Level = LogLevel::Info;
};

// Receives every message, from any thread, in the order they were logged. Write is called under
// the log's lock, so a sink needs no locking of its own and must not log.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogMessage& message) = 0;
};

using LogListenerId = std::uint64_t;

// Process-wide log. Info and Error may be called from any thread. The listeners ("a message was
// logged") are notified only for messages logged on the main thread, synchronously, after the sinks.
// A message logged by a listener reaches the sinks at once and the listeners after they are done
// with the current message, never recursively.
class Log {
public:
    static void Info(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text, std::string_view stackTrace = {});

    // Main thread only. A listener may add or remove listeners while it is notified; the change
    // applies from the next message.
    static LogListenerId AddMessageListener(std::function<void(const LogMessage&)> listener);
    static void RemoveMessageListener(LogListenerId id);
    // Main thread, for a listener being told of a message: whether that message was logged while
    // listener `id` was being told of an earlier one, directly or through further listeners. A
    // listener that would log again in answer to its own echo (a look-up that fails each time)
    // asks this to break the circle.
    static bool IsEchoOf(LogListenerId id);

    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    // Sinks installed by default: one console sink on standard error. Tests and tools that print
    // their own output may remove it.
    static void SetConsoleEnabled(bool enabled);
};

// Prints messages to a stream. When the stream is a terminal the "<color=red>", "<color=yellow>"
// and "<color=green>" spans are shown as terminal colours; otherwise the text is left untouched.
class ConsoleSink : public LogSink {
public:
    explicit ConsoleSink(std::FILE* stream, bool colours);
    static std::shared_ptr<ConsoleSink> ForStderr(); // colours when stderr is a terminal
    void Write(const LogMessage& message) override;
    // The text as the terminal shows it: colour tags turned into escape sequences.
    static std::string ToTerminal(std::string_view text);

private:
    std::FILE* m_Stream;
    bool m_Colours;
};

// Keeps every message in order with its level; for tests.
class CaptureSink : public LogSink {
public:
    void Write(const LogMessage& message) override;
    std::vector<LogMessage> Messages() const;
    std::vector<std::string> Texts() const;
    // Messages as "I: text" / "E: text", handy for comparing whole sequences.
    std::vector<std::string> Lines() const;
    bool Contains(std::string_view text) const;
    void Clear();

private:
    mutable std::mutex m_Mutex;
    std::vector<LogMessage> m_Messages;
};

// Installs a CaptureSink for the lifetime of the object and silences the console meanwhile.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
    CaptureSink& Sink() { return *m_Sink; }
    std::vector<std::string> Lines() const { return m_Sink->Lines(); }
    std::vector<std::string> Texts() const { return m_Sink->Texts(); }
    bool Contains(std::string_view text) const { return m_Sink->Contains(text); }
    void Clear() { m_Sink->Clear(); }

private:
    std::shared_ptr<CaptureSink> m_Sink;
    bool m_ConsoleWasEnabled;
};

} // namespace Platform
