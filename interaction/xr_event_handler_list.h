#pragma once

#include "interaction/xr_event_del.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace Orvanto::XR::EventSystem {

// The ordered handler list of the interaction bus.
//
// Changes are made in place while no dispatch walks the list. While one does, they are kept
// aside in order and applied when the outermost dispatch ends, so a dispatch walks the list as
// it stood when it began; a dispatch nested in it sees the kept changes too (it walks a copy
// with them applied, the only case that copies the list).
//
// Cost: subscribe is amortised O(1); unsubscribe searches from the end, so taking back the
// newest entry first is O(1); a dispatch takes the lock twice and walks the list.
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

    static void Apply(List& list, const Change& change);
    List Current() const; // m_Entries with m_Kept applied; caller holds m_Mutex
    void EndDispatch() const;

    mutable std::mutex m_Mutex;
    // Mutable so that a const dispatch can hold the list and apply what was kept when it ends.
    mutable List m_Entries;
    mutable std::vector<Change> m_Kept;
    mutable int m_Dispatching = 0; // dispatches under way (nested ones included)
};

} // namespace Orvanto::XR::EventSystem
