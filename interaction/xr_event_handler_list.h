#pragma once

#include "interaction/xr_event_del.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace Orvanto::XR::EventSystem {

// The ordered handler list of the interaction bus. The list value is immutable: subscribe and
// unsubscribe build a new list from the current one and swap it in with a compare-and-swap
// (retrying when another change came in between), so a reader never sees it half-changed and a
// dispatch keeps working on the value it read.
//
// Cost: a dispatch takes one reference to the current list and walks it; each subscribe or
// unsubscribe copies the whole list (O(n) per change).
class XrEventHandlerList {
public:
    using List = std::vector<XrEventDel>;

    XrEventHandlerList() = default;
    XrEventHandlerList(const XrEventHandlerList&) = delete;
    XrEventHandlerList& operator=(const XrEventHandlerList&) = delete;

    // Appends one entry at the end.
    void Subscribe(const XrEventDel& handler);
    // Appends several entries in one swap (one copy of the list instead of one per entry).
    void Subscribe(std::span<const XrEventDel> handlers);
    // Removes the last entry equal to handler; without one the list is left as it is.
    void Unsubscribe(const XrEventDel& handler);
    // Empties the list (a dispatch under way keeps the value it read).
    void Clear() { m_List.store(nullptr, std::memory_order_release); }

    // The current list value (null while it is empty).
    std::shared_ptr<const List> Snapshot() const { return m_List.load(std::memory_order_acquire); }
    std::size_t Count() const;

    // Calls every entry of the list as it is now, in subscription order, with the same sender and
    // args. Entries added meanwhile are not called; entries removed meanwhile still are, unless
    // their target was destroyed. A handler that fails with an exception is logged and the
    // dispatch goes on with the next one.
    // Main thread only.
    void Dispatch(IEventThrower* sender, const XrEventArgs& args) const;

private:
    std::atomic<std::shared_ptr<const List>> m_List;
};

} // namespace Orvanto::XR::EventSystem
