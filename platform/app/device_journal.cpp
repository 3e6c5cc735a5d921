/*
 * Each entry is stamped with its thread and frame, then appended to one process-wide list under a
 * mutex. Readers get copies made under the same lock, so they can go through them while other
 * threads keep recording. Entries store the raw kind and detail, which is what Details and Count
 * compare; the wording is applied only when a line is asked for.
 */
#include "platform/app/device_journal.h"

#include "platform/app/frame_clock.h"
#include "platform/thread/main_thread.h"

namespace Platform {

namespace {

// How each kind of entry reads in words; {} stands for the detail.
struct Wording {
    std::string_view Kind;
    std::string_view Text;
};

// Kinds are matched exactly, case included. A text without {} drops the detail, so "Quit" reads
// "quit requested" whatever was recorded with it.
constexpr Wording k_Wordings[] = {
    {"OpenURL", "URL opened: {}"},
    {"OpenURLFailed", "URL could not be opened: {}"},
    {"StartActivity", "app opened: {}"},
    {"ProcessStart", "program started: {}"},
    {"ProcessStartFailed", "program could not be started: {}"},
    {"Toast", "toast shown: {}"},
    {"RequestPermission", "permission requested: {}"},
    {"LocationStart", "location service started ({})"},
    {"LocationStop", "location service stopped"},
    {"JavaException", "Java exception on the UI thread: {}"},
    {"Quit", "quit requested"},
};

} // namespace

std::string DeviceJournalEntry::Line() const {
    for (const Wording& w : k_Wordings) {
        if (w.Kind != Kind) {
            continue;
        }
        std::string text(w.Text);
        if (const auto at = text.find("{}"); at != std::string::npos) {
            // Only the first {} is replaced, and braces inside the detail are left as they are. A
            // "Toast" with no detail reads "toast shown: (empty)", so the sentence never ends on a
            // bare colon.
            text.replace(at, 2, Detail.empty() ? std::string_view("(empty)") : std::string_view(Detail));
        }
        return text;
    }
    return Detail.empty() ? Kind : Kind + ": " + Detail;
}

DeviceJournal& DeviceJournal::Instance() {
    static DeviceJournal journal;
    return journal;
}

void DeviceJournal::Record(std::string_view kind, std::string_view detail) {
    DeviceJournalEntry entry;
    entry.Kind = std::string(kind);
    entry.Detail = std::string(detail);
    // The stamp is taken before the lock, so the mutex is held only for the append.
    entry.OnMainThread = MainThread::IsCurrent();
    // The frame clock belongs to the main thread; other threads do not read it.
    entry.Frame = entry.OnMainThread ? FrameClock::Instance().FrameCount() : 0;
    std::lock_guard lock(m_Mutex);
    m_Entries.push_back(std::move(entry));
}

std::vector<DeviceJournalEntry> DeviceJournal::Entries() const {
    std::lock_guard lock(m_Mutex);
    return m_Entries;
}

std::vector<std::string> DeviceJournal::Lines() const {
    std::lock_guard lock(m_Mutex);
    std::vector<std::string> lines;
    lines.reserve(m_Entries.size());
    for (const auto& e : m_Entries) {
        // Line() works on the entry alone and takes no lock. Calling a locking method of the
        // journal here would lock the non-recursive mutex twice.
        lines.push_back(e.Line());
    }
    return lines;
}

std::vector<std::string> DeviceJournal::Details(std::string_view kind) const {
    std::lock_guard lock(m_Mutex);
    std::vector<std::string> details;
    for (const auto& e : m_Entries) {
        if (e.Kind == kind) {
            details.push_back(e.Detail);
        }
    }
    return details;
}

std::size_t DeviceJournal::Count(std::string_view kind) const {
    std::lock_guard lock(m_Mutex);
    std::size_t n = 0;
    for (const auto& e : m_Entries) {
        n += e.Kind == kind ? 1 : 0;
    }
    return n;
}

void DeviceJournal::Clear() {
    std::lock_guard lock(m_Mutex);
    m_Entries.clear();
}

} // namespace Platform
