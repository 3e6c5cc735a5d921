/*
 * Collects the run's log messages as prefixed lines and passes each line to an optional printer.
 * Write appends under a mutex, and Lines and Contains read under the same one, so they can be
 * called while other threads are logging.
 */
#pragma once

// The run's log: every message, from any thread, in order; forwarded to the host's printer as it
// comes.

#include "platform/log/log.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace OrvantoApp {

class RunLogSink : public Platform::LogSink {
public:
    explicit RunLogSink(std::function<void(const std::string&)> printer) : m_Printer(std::move(printer)) {}
    void Write(const Platform::LogMessage& message) override {
        std::string line = (message.Level == Platform::LogLevel::Error ? "E: " : "I: ") + message.Text;
        // The printer runs under the lock so that printed and stored order agree. It must
        // therefore not log to or query this sink, because the mutex is not recursive.
        std::lock_guard lock(m_Mutex);
        if (m_Printer) m_Printer(line);
        m_Lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_Mutex);
        return m_Lines;
    }
    // The stored lines include their prefix, so a search for "E: " also finds error lines.
    bool Contains(const std::string& text) const {
        std::lock_guard lock(m_Mutex);
        return std::any_of(m_Lines.begin(), m_Lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

private:
    mutable std::mutex m_Mutex;
    std::function<void(const std::string&)> m_Printer;
    std::vector<std::string> m_Lines;
};

} // namespace OrvantoApp
