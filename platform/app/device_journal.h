#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// One thing the device was asked to do outside the viewer.
struct DeviceJournalEntry {
    std::string Kind;       // e.g. "OpenURL", "StartActivity", "Toast", "RequestPermission", "Quit"
    std::string Detail;     // the URL, the package, the toast text, the permission...
    std::int64_t Frame = 0; // FrameClock::FrameCount() when it was recorded (0 off the main thread)
    bool OnMainThread = true;

    // The entry in words: "app opened: com.orvanto.presenter", "URL opened: market://...",
    // "location service started (accuracy 10 m, distance filter 10 m)". A kind without its own
    // wording reads "Kind: Detail".
    std::string Line() const;
};

// Everything the device is asked to do outside the viewer (a URL opened, an activity started, a
// toast shown, a permission requested...), in the order it was asked. The simulator prints it and
// tests read it. Any thread.
class DeviceJournal {
public:
    static DeviceJournal& Instance();

    void Record(std::string_view kind, std::string_view detail = {});

    std::vector<DeviceJournalEntry> Entries() const;
    // Entries in words ("URL opened: market://details?id=x"), in order.
    std::vector<std::string> Lines() const;
    // Details of the entries of one kind, in order.
    std::vector<std::string> Details(std::string_view kind) const;
    std::size_t Count(std::string_view kind) const;
    void Clear();

private:
    mutable std::mutex m_Mutex;
    std::vector<DeviceJournalEntry> m_Entries;
};

} // namespace Platform
