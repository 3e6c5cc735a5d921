#pragma once

#include "core/place_index.h"
#include "interaction/xr_event_del.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace Orvanto::XR::EventSystem {

// The ordered handler list of the interaction bus.
//
// Changes are made in place while no dispatch walks the list. While one does, they are kept
// aside in order and applied when the outermost dispatch ends, so a dispatch walks the list as
// it stood when it began; a dispatch nested in it sees the kept changes too (it walks a copy
// with them applied, the only case that copies the list).
//
// Cost: subscribe and unsubscribe are amortised O(1) in any order: an unsubscribe finds the last
// equal entry through a table of (target, method) pairs and marks it, and the marked places are
// swept once they are half the list. A dispatch takes the lock twice and walks the list.
//
// Threads: changes and reads may come from any thread (one mutex, uncontended in practice:
// subscribers are components enabled on the main thread); dispatch is main-thread work and calls
// the handlers without the lock held.
class XrEventHandlerList {
public:
    using List = std::vector<XrEventDel>;

    XrEventHandlerList() = default;
    XrEventHandlerList(const XrEventHandlerList&) = delete;
    XrEventHandlerList& operator=(const XrEventHandlerList&) = delete;

    // Appends one entry at the end.
    void Subscribe(const XrEventDel& handler);
    // Appends several entries at once.
    void Subscribe(std::span<const XrEventDel> handlers);
    // Removes the last entry equal to handler; without one the list is left as it is.
    void Unsubscribe(const XrEventDel& handler);
    // Empties the list (a dispatch under way still walks the list it began with).
    void Clear();

    // A copy of the list as it is now, kept changes applied (null while it is empty). For tests
    // and diagnostics: it copies the whole list.
    std::shared_ptr<const List> Snapshot() const;
    std::size_t Count() const;

    // Calls every entry of the list as it is now, in subscription order, with the same sender and
    // args. Entries added meanwhile are not called; entries removed meanwhile still are, unless
    // their target was destroyed. A handler that fails with an exception is logged and the
    // dispatch goes on with the next one.
    // Main thread only.
    void Dispatch(IEventThrower* sender, const XrEventArgs& args) const;

private:
    struct Change {
        enum class Kind { Add, Remove, Clear } kind;
        XrEventDel handler;
    };
    static constexpr std::uint32_t k_NoPlace = 0xffffffffu;
    struct Entry {
        XrEventDel Handler;
        std::uint32_t PrevEqual = k_NoPlace; // the place of the previous equal entry still listed
        bool Removed = false;
    };
    // Of (target, method), what makes two entries equal.
    static std::uint64_t HashOf(const XrEventDel& handler) {
        const auto h = reinterpret_cast<std::uintptr_t>(handler.Target());
        return h ^ (reinterpret_cast<std::uintptr_t>(handler.Method()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
    std::uint32_t* FindLast(const XrEventDel& handler) const;

    // In-place changes; caller holds m_Mutex and no dispatch runs.
    void Append(const XrEventDel& handler) const;
    void RemoveLast(const XrEventDel& handler) const;
    void RemoveAll() const;
    void Sweep() const;
    void Apply(const Change& change) const;
    List Current() const; // the listed entries with m_Kept applied; caller holds m_Mutex
    void EndDispatch() const;

    mutable std::mutex m_Mutex;
    // Mutable so that a const dispatch can apply what was kept when it ends. Removed entries stay
    // in place, marked, until the next sweep.
    mutable std::vector<Entry> m_Entries;
    mutable std::size_t m_Removed = 0;
    // The place of the last listed entry of each (target, method); earlier equal ones are chained
    // through Entry::PrevEqual.
    mutable Orvanto::PlaceIndex m_LastEqual;
    mutable std::vector<Change> m_Kept;
    mutable int m_Dispatching = 0; // dispatches under way (nested ones included)
};

} // namespace Orvanto::XR::EventSystem
