/*
 * Keeps handlers in subscription order and calls them, while letting a handler change the list
 * from inside a call. A change goes straight into m_Entries when m_Dispatching is zero and into
 * m_Kept otherwise; the EndDispatch that brings the counter back to zero replays m_Kept in order.
 * m_LastEqual and the PrevEqual chains must agree with m_Entries, so Append, RemoveLast, RemoveAll
 * and Sweep update them together. A removed entry may stay in m_Entries, marked, so code that
 * calls or copies entries has to skip it.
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

// The hash only narrows the search; the comparison decides, so two pairs with the same hash stay
// apart. The result points at the stored place itself, which callers overwrite to move the end of
// a chain.
std::uint32_t* XrEventHandlerList::FindLast(const XrEventDel& handler) const {
    return m_LastEqual.Find(HashOf(handler), [&](std::uint32_t place) { return m_Entries[place].Handler == handler; });
}

void XrEventHandlerList::Append(const XrEventDel& handler) const {
    const auto place = static_cast<std::uint32_t>(m_Entries.size());
    std::uint32_t previous = k_NoPlace;
    // For A, B, A the second A gets place 2 and PrevEqual 0, and the table then names 2 for A.
    if (std::uint32_t* last = FindLast(handler))
        previous = std::exchange(*last, place);
    else
        m_LastEqual.Insert(HashOf(handler), place);
    m_Entries.push_back({handler, previous, false});
}

void XrEventHandlerList::RemoveLast(const XrEventDel& handler) const {
    std::uint32_t* last = FindLast(handler);
    if (!last) return;
    Entry& entry = m_Entries[*last];
    // Undoes Append: with A at 0 and 2, the table goes back to 0; when no equal entry is left, the
    // pair leaves the table.
    if (entry.PrevEqual == k_NoPlace)
        m_LastEqual.Erase(last);
    else
        *last = entry.PrevEqual;
    entry.Removed = true;
    // Of four entries the first removal only marks (2 < 4), the second sweeps (4 >= 4).
    if (++m_Removed * 2 >= m_Entries.size()) Sweep();
}

void XrEventHandlerList::RemoveAll() const {
    m_Entries.clear();
    m_LastEqual.Clear();
    m_Removed = 0;
}

// Drops the marked entries and renumbers the places that name the others.
void XrEventHandlerList::Sweep() const {
    // Maps old places to new ones: with B and C removed from A, B, C, D it becomes 0, none, none,
    // 1. Since kept never passes i, moving forward overwrites no entry still to be read.
    std::vector<std::uint32_t> moved(m_Entries.size(), k_NoPlace);
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < m_Entries.size(); ++i) {
        if (m_Entries[i].Removed) continue;
        moved[i] = kept;
        if (kept != i) m_Entries[kept] = std::move(m_Entries[i]);
        ++kept;
    }
    // Uses erase because resize would need a default constructor, which XrEventDel lacks.
    m_Entries.erase(m_Entries.begin() + kept, m_Entries.end());
    // A chain holds only listed entries: only its last one is ever removed.
    for (Entry& e : m_Entries)
        if (e.PrevEqual != k_NoPlace) e.PrevEqual = moved[e.PrevEqual];
    m_LastEqual.ForEachPlace([&](std::uint32_t& place) { place = moved[place]; });
    m_Removed = 0;
}

void XrEventHandlerList::Apply(const Change& change) const {
    switch (change.kind) {
    case Change::Kind::Add: Append(change.handler); break;
    case Change::Kind::Remove: RemoveLast(change.handler); break;
    case Change::Kind::Clear: RemoveAll(); break;
    }
}

// Only a dispatch nested in one that kept changes, and the inspection calls, build this copy.
XrEventHandlerList::List XrEventHandlerList::Current() const {
    List list;
    list.reserve(m_Entries.size() - m_Removed);
    for (const Entry& e : m_Entries)
        if (!e.Removed) list.push_back(e.Handler);
    for (const Change& change : m_Kept) {
        switch (change.kind) {
        case Change::Kind::Add: list.push_back(change.handler); break;
        case Change::Kind::Remove: {
            // Searches from the back, as RemoveLast does. base() lies one past the match, hence
            // std::prev: removing A from A, B, A leaves A, B.
            auto last = std::find(list.rbegin(), list.rend(), change.handler);
            if (last != list.rend()) list.erase(std::prev(last.base()));
            break;
        }
        case Change::Kind::Clear: list.clear(); break;
        }
    }
    return list;
}

void XrEventHandlerList::Subscribe(const XrEventDel& handler) {
    std::lock_guard lock(m_Mutex);
    // Appending now could reallocate m_Entries under a dispatch that walks it without the lock.
    if (m_Dispatching > 0) {
        m_Kept.push_back({Change::Kind::Add, handler});
    } else {
        Append(handler);
    }
}

void XrEventHandlerList::Subscribe(std::span<const XrEventDel> handlers) {
    std::lock_guard lock(m_Mutex);
    if (m_Dispatching > 0) {
        for (const XrEventDel& handler : handlers) m_Kept.push_back({Change::Kind::Add, handler});
    } else {
        m_Entries.reserve(m_Entries.size() + handlers.size());
        for (const XrEventDel& handler : handlers) Append(handler);
    }
}

void XrEventHandlerList::Unsubscribe(const XrEventDel& handler) {
    std::lock_guard lock(m_Mutex);
    // Kept even if nothing matches yet: the match is made on replay, so it can also remove an
    // entry whose Add was kept before it.
    if (m_Dispatching > 0) {
        m_Kept.push_back({Change::Kind::Remove, handler});
    } else {
        RemoveLast(handler);
    }
}

void XrEventHandlerList::Clear() {
    std::lock_guard lock(m_Mutex);
    if (m_Dispatching > 0) {
        // Earlier kept changes would be wiped by the clear anyway; those kept afterwards build on
        // an empty list.
        m_Kept.clear();
        m_Kept.push_back({Change::Kind::Clear, XrEventDel::Bind<&NoHandler>()});
    } else {
        RemoveAll();
        // Hand the memory back: a new run starts as the process did.
        m_Entries.shrink_to_fit();
        m_LastEqual.Clear();
    }
}

std::shared_ptr<const XrEventHandlerList::List> XrEventHandlerList::Snapshot() const {
    std::lock_guard lock(m_Mutex);
    List list = Current();
    if (list.empty()) return nullptr;
    return std::make_shared<const List>(std::move(list));
}

std::size_t XrEventHandlerList::Count() const {
    std::lock_guard lock(m_Mutex);
    return m_Kept.empty() ? m_Entries.size() - m_Removed : Current().size();
}

void XrEventHandlerList::EndDispatch() const {
    std::lock_guard lock(m_Mutex);
    // The decrement comes first so that it happens on each call. A nested dispatch takes the
    // counter from 2 to 1 and leaves m_Kept to the outer one.
    if (--m_Dispatching > 0 || m_Kept.empty()) return;
    for (const Change& change : m_Kept) Apply(change);
    m_Kept.clear();
}

void XrEventHandlerList::Dispatch(IEventThrower* sender, const XrEventArgs& args) const {
    // While m_Dispatching is above zero no change touches m_Entries, so it is walked unlocked.
    const Entry* listed = nullptr;
    std::size_t count = 0;
    List nestedCopy; // a nested dispatch after kept changes walks the list of its moment
    {
        std::lock_guard lock(m_Mutex);
        if (m_Kept.empty()) {
            listed = m_Entries.data();
            count = m_Entries.size();
        } else {
            nestedCopy = Current();
            count = nestedCopy.size();
        }
        // Raised under the same lock that read m_Entries, so no change can slip in between and
        // invalidate the pointer.
        ++m_Dispatching;
    }
    // Runs on every way out, an exception included; a counter left above zero would hold back all
    // later changes.
    struct End {
        const XrEventHandlerList* list;
        ~End() { list->EndDispatch(); }
    } end{this};
    auto call = [&](const XrEventDel& handler) {
        if (handler.TargetDestroyed()) return;
        try {
            handler(sender, args);
        } catch (const std::exception& e) {
            Platform::Log::Error("XrEventManager: a handler of event \"" + args.EventID() + "\" failed: " + e.what());
        } catch (...) {
            Platform::Log::Error("XrEventManager: a handler of event \"" + args.EventID() + "\" failed.");
        }
    };
    // listed may also be null for an empty m_Entries; nestedCopy is then empty too, and nothing is
    // called.
    if (listed) {
        for (std::size_t i = 0; i < count; ++i)
            if (!listed[i].Removed) call(listed[i].Handler);
    } else {
        for (const XrEventDel& handler : nestedCopy) call(handler);
    }
}

} // namespace Orvanto::XR::EventSystem
