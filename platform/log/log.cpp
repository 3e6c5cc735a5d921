/*
 * Sends each logged message to the sinks at once, then tells the listeners if it was logged on the
 * main thread. Both share one LogState: the sinks are reached under its mutex, the listeners
 * without it. A message logged by a listener goes into a queue that the outermost Write empties,
 * and carries the ids of the listeners that led to it, which IsEchoOf looks up. The capture
 * classes plug in as an ordinary sink.
 */
#include "platform/log/log.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/thread/main_thread.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unistd.h>

namespace Platform {
namespace {

struct Listener {
    LogListenerId Id;
    std::function<void(const LogMessage&)> Fn;
};

// Mutex guards the sinks, the console and its flag. The rest has no lock, so touching it from
// another thread would be a data race.
struct LogState {
    std::mutex Mutex;
    std::vector<std::shared_ptr<LogSink>> Sinks;
    std::shared_ptr<ConsoleSink> Console = ConsoleSink::ForStderr();
    bool ConsoleEnabled = true;
    // Main thread only.
    std::vector<Listener> Listeners;
    LogListenerId NextId = 1;
    bool Notifying = false; // listeners are being told of a message
    // A message waiting to be told, with the listeners whose handling of earlier messages led to it.
    struct Pending {
        LogMessage Message;
        std::vector<LogListenerId> Causes;
    };
    std::deque<Pending> Waiting;       // logged by a listener meanwhile, told next in order
    std::vector<LogListenerId> Causes; // of the message being told
    LogListenerId Current = 0;         // the listener being told it
};

// Built on first use, so code that logs during static initialisation finds it ready.
LogState& State() {
    static LogState state;
    return state;
}

} // namespace

std::string DescribeException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

std::string ExceptionTrace(std::exception_ptr error, std::string_view where) {
    std::string type = "unknown exception";
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        int status = 0;
        // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. If it fails,
        // the mangled name is used.
        std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
        type = status == 0 && plain ? plain.get() : typeid(e).name();
        message = e.what();
    } catch (...) {}
    std::string trace = message.empty() ? type : type + ": " + message;
    trace += "\n  at ";
    trace += where;
    return trace;
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text, std::string_view stackTrace) {
    LogMessage message{std::string(text), std::string(stackTrace), level};
    LogState& state = State();
    {
        // The lock ends with this block, before the listeners run; a listener that logs or adds a
        // sink would otherwise lock the mutex twice.
        std::lock_guard lock(state.Mutex);
        if (state.ConsoleEnabled) state.Console->Write(message);
        for (auto& sink : state.Sinks) sink->Write(message);
    }
    if (!MainThread::IsCurrent()) return;
    // A listener that logs (an on-screen log, say) must not recurse: its message waits until the
    // listeners are done with the current one.
    if (state.Notifying) {
        // The new message inherits the causes of the current one, plus the listener now running.
        // If listener 1 logs B while told of A, B carries {1}; if listener 2 then logs C while
        // told of B, C carries {1, 2}. An id already there is not added again.
        std::vector<LogListenerId> causes = state.Causes;
        if (state.Current != 0 && std::find(causes.begin(), causes.end(), state.Current) == causes.end())
            causes.push_back(state.Current);
        state.Waiting.push_back({std::move(message), std::move(causes)});
        return;
    }
    // Resets the state even when a listener throws; with Notifying left set, later messages would
    // only queue up.
    struct NotifyingScope {
        LogState& State;
        explicit NotifyingScope(LogState& s) : State(s) { State.Notifying = true; }
        ~NotifyingScope() {
            State.Notifying = false;
            State.Causes.clear();
            State.Current = 0;
        }
    } scope(state);
    for (;;) {
        // A copy, so that listeners may subscribe or unsubscribe while they are notified.
        std::vector<Listener> listeners = state.Listeners;
        for (auto& listener : listeners) {
            state.Current = listener.Id;
            listener.Fn(message);
        }
        state.Current = 0;
        if (state.Waiting.empty()) break;
        // Both parts are moved out before pop_front destroys the entry.
        message = std::move(state.Waiting.front().Message);
        state.Causes = std::move(state.Waiting.front().Causes);
        state.Waiting.pop_front();
    }
}

bool Log::IsEchoOf(LogListenerId id) {
    const LogState& state = State();
    // Ids start at 1, so 0 stands for no listener.
    return id != 0 && state.Notifying && std::find(state.Causes.begin(), state.Causes.end(), id) != state.Causes.end();
}

LogListenerId Log::AddMessageListener(std::function<void(const LogMessage&)> listener) {
    LogState& state = State();
    LogListenerId id = state.NextId++;
    state.Listeners.push_back({id, std::move(listener)});
    return id;
}

void Log::RemoveMessageListener(LogListenerId id) {
    auto& listeners = State().Listeners;
    std::erase_if(listeners, [id](const Listener& l) { return l.Id == id; });
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(State().Mutex);
    State().Sinks.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(State().Mutex);
    // Removes every entry for this sink, even if it was added twice.
    std::erase(State().Sinks, sink);
}

void Log::SetConsoleEnabled(bool enabled) {
    std::lock_guard lock(State().Mutex);
    State().ConsoleEnabled = enabled;
}

namespace {
bool ConsoleEnabled() {
    std::lock_guard lock(State().Mutex);
    return State().ConsoleEnabled;
}
} // namespace

ConsoleSink::ConsoleSink(std::FILE* stream, bool colours) : m_Stream(stream), m_Colours(colours) {}

std::shared_ptr<ConsoleSink> ConsoleSink::ForStderr() {
    return std::make_shared<ConsoleSink>(stderr, isatty(fileno(stderr)) != 0);
}

// Matches tags exactly and copies any other "<" as it is. "</color>" resets all colour, so after a
// nested span the outer colour does not come back.
std::string ConsoleSink::ToTerminal(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> k_Tags[] = {
        {"<color=red>", "\x1b[31m"},
        {"<color=yellow>", "\x1b[33m"},
        {"<color=green>", "\x1b[32m"},
        {"</color>", "\x1b[0m"},
    };
    std::string out;
    // Enough for the result, as each escape is shorter than its tag: 5 characters for the 11 of
    // "<color=red>".
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '<') {
            for (auto [tag, escape] : k_Tags) {
                if (text.substr(i, tag.size()) == tag) {
                    out += escape;
                    i += tag.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

void ConsoleSink::Write(const LogMessage& message) {
    const char* prefix = message.Level == LogLevel::Error ? "[error] " : "[info]  ";
    std::string text = m_Colours ? ToTerminal(message.Text) : message.Text;
    std::fprintf(m_Stream, "%s%s\n", prefix, text.c_str());
    if (!message.StackTrace.empty()) std::fprintf(m_Stream, "%s\n", message.StackTrace.c_str());
    std::fflush(m_Stream);
}

// Write runs under the log's lock but the readers do not take it, so the messages need a mutex of
// their own.
void CaptureSink::Write(const LogMessage& message) {
    std::lock_guard lock(m_Mutex);
    m_Messages.push_back(message);
}

std::vector<LogMessage> CaptureSink::Messages() const {
    std::lock_guard lock(m_Mutex);
    return m_Messages;
}

std::vector<std::string> CaptureSink::Texts() const {
    std::vector<std::string> texts;
    for (auto& m : Messages()) texts.push_back(m.Text);
    return texts;
}

std::vector<std::string> CaptureSink::Lines() const {
    std::vector<std::string> lines;
    for (auto& m : Messages()) lines.push_back((m.Level == LogLevel::Error ? "E: " : "I: ") + m.Text);
    return lines;
}

// Searches each message's text separately; stack traces are not searched.
bool CaptureSink::Contains(std::string_view text) const {
    auto messages = Messages();
    return std::any_of(messages.begin(), messages.end(),
                       [&](const LogMessage& m) { return m.Text.find(text) != std::string::npos; });
}

void CaptureSink::Clear() {
    std::lock_guard lock(m_Mutex);
    m_Messages.clear();
}

// The console flag is read in the initialiser list, before the body clears it.
ScopedLogCapture::ScopedLogCapture() : m_Sink(std::make_shared<CaptureSink>()), m_ConsoleWasEnabled(ConsoleEnabled()) {
    Log::SetConsoleEnabled(false);
    Log::AddSink(m_Sink);
}

// Puts back the flag found at construction, so nested captures must end in reverse order: the
// inner one restores "off", the outer one the first setting.
ScopedLogCapture::~ScopedLogCapture() {
    Log::RemoveSink(m_Sink);
    Log::SetConsoleEnabled(m_ConsoleWasEnabled);
}

} // namespace Platform
