/*
 * Keeps the ordered handler entries and calls them with the lock released, so a handler can itself
 * subscribe, unsubscribe or dispatch. A count of running dispatches decides where a change goes:
 * into the entries at zero, otherwise into a queue. Apply replays that queue, both to work out the
 * present list and to settle the entries once the count is back at zero.
 */
#include "interaction/xr_event_handler_list.h"

#include "platform/log/log.h"

#include <algorithm>
#include <exception>
#include <string>

namespace Orvanto::XR::EventSystem {

namespace {
// The handler of a kept Clear, which names no entry.
void NoHandler(IEventThrower*, const XrEventArgs&) {}
} // namespace

void XrEventHandlerList::Apply(List& list, const Change& change) {
    switch (change.kind) {
    case Change::Kind::Add: list.push_back(change.handler); break;
    case Change::Kind::Remove: {
        auto last = std::find(list.rbegin(), list.rend(), change.handler);
        // A reverse iterator's base lies one past its element, hence the step back. Removing A
        // from [A, B, A] finds index 2, whose base is the end, and erases index 2, leaving [A, B].
        if (last != list.rend()) list.erase(std::prev(last.base()));
        break;
    }
    case Change::Kind::Clear: list.clear(); break;
    }
}

XrEventHandlerList::List XrEventHandlerList::Current() const {
    List list = m_Entries;
    // Order matters: an add followed by a remove of the same handler cancels out, while the
    // reverse order would leave the new entry in.
    for (const Change& change : m_Kept) Apply(list, change);
    return list;
}

void XrEventHandlerList::Subscribe(const XrEventDel& handler) {
    std::lock_guard lock(m_Mutex);
    if (m_Dispatching > 0) {
        m_Kept.push_back({Change::Kind::Add, handler});
    } else {
        m_Entries.push_back(handler);
    }
}

void XrEventHandlerList::Subscribe(std::span<const XrEventDel> handlers) {
    std::lock_guard lock(m_Mutex);
    if (m_Dispatching > 0) {
        for (const XrEventDel& handler : handlers) m_Kept.push_back({Change::Kind::Add, handler});
    } else {
        m_Entries.insert(m_Entries.end(), handlers.begin(), handlers.end());
    }
}

void XrEventHandlerList::Unsubscribe(const XrEventDel& handler) {
    std::lock_guard lock(m_Mutex);
    if (m_Dispatching > 0) {
        m_Kept.push_back({Change::Kind::Remove, handler});
    } else {
        Apply(m_Entries, {Change::Kind::Remove, handler});
    }
}

void XrEventHandlerList::Clear() {
    std::lock_guard lock(m_Mutex);
    if (m_Dispatching > 0) {
        // Changes queued before a clear can no longer matter, but later ones do: add C, clear, add
        // D leaves a queue of clear and add D, which ends as [D].
        m_Kept.clear();
        m_Kept.push_back({Change::Kind::Clear, XrEventDel::Bind<&NoHandler>()});
    } else {
        m_Entries.clear();
        // Hand the memory back: a new run starts as the process did.
        m_Entries.shrink_to_fit();
    }
}

std::shared_ptr<const XrEventHandlerList::List> XrEventHandlerList::Snapshot() const {
    std::lock_guard lock(m_Mutex);
    List list = m_Kept.empty() ? m_Entries : Current();
    if (list.empty()) return nullptr;
    return std::make_shared<const List>(std::move(list));
}

std::size_t XrEventHandlerList::Count() const {
    std::lock_guard lock(m_Mutex);
    return m_Kept.empty() ? m_Entries.size() : Current().size();
}

void XrEventHandlerList::EndDispatch() const {
    std::lock_guard lock(m_Mutex);
    // The decrement comes first so that it happens even with an empty queue. With two nested
    // dispatches the inner end takes the count from 2 to 1 and leaves the queue alone; the outer
    // end reaches 0 and applies it.
    if (--m_Dispatching > 0 || m_Kept.empty()) return;
    for (const Change& change : m_Kept) Apply(m_Entries, change);
    m_Kept.clear();
}

void XrEventHandlerList::Dispatch(IEventThrower* sender, const XrEventArgs& args) const {
    // While m_Dispatching is above zero no change touches m_Entries, so it is walked unlocked.
    const XrEventDel* begin = nullptr;
    std::size_t count = 0;
    List nestedCopy; // a nested dispatch after kept changes walks the list of its moment
    {
        std::lock_guard lock(m_Mutex);
        // A non-empty queue means another dispatch is still walking m_Entries, so the changes
        // cannot be applied there and go into a copy.
        if (m_Kept.empty()) {
            begin = m_Entries.data();
            count = m_Entries.size();
        } else {
            nestedCopy = Current();
            begin = nestedCopy.data();
            count = nestedCopy.size();
        }
        // Raised under the same lock that read the pointer and count; otherwise a subscribe from
        // another thread could reallocate the entries in between.
        ++m_Dispatching;
    }
    // A destructor lowers the count however the function is left; a count stuck above zero would
    // queue later changes forever.
    struct End {
        const XrEventHandlerList* list;
        ~End() { list->EndDispatch(); }
    } end{this};
    for (std::size_t i = 0; i < count; ++i) {
        const XrEventDel& handler = begin[i];
        // Checked right before the call, because an earlier handler in this same loop may have
        // destroyed the target.
        if (handler.TargetDestroyed()) continue;
        try {
            handler(sender, args);
        } catch (const std::exception& e) {
            Platform::Log::Error("XrEventManager: a handler of event \"" + args.EventID() + "\" failed: " + e.what());
        } catch (...) {
            Platform::Log::Error("XrEventManager: a handler of event \"" + args.EventID() + "\" failed.");
        }
    }
}

} // namespace Orvanto::XR::EventSystem
