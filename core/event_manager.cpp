#include "core/event_manager.h"

#include "core/place_index.h"
#include "core/scene_instance.h"
#include "platform/log/log.h"
#include "platform/process/process_state.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

namespace Orvanto::AR {

namespace {
constexpr std::uint64_t k_NotRemoved = std::numeric_limits<std::uint64_t>::max();
} // namespace

// The listeners of one name. While a raise walks `Slots` the vector is never resized: new
// listeners wait in `Added` (a deque, so that a nested raise can call them without them moving)
// and removed ones are only marked. Outside a raise removed ones are marked too, and the marks
// are swept once they make up half of `Slots`, so that removal in any order is amortised O(1).
//
// A slot is named by its place: below `Slots.size()` in `Slots`, above it in `Added` (whose
// places stay valid when the outermost raise appends it to `Slots`). `LastEqual` holds the place
// of the last subscribed listener of each identity; the earlier equal ones are chained through
// `PrevEqual`, so removing the last equal one needs no search.
struct EventManager::Entry {
    static constexpr std::uint32_t k_NoPlace = std::numeric_limits<std::uint32_t>::max();
    struct Slot {
        EventListener Listener;
        std::uint64_t RemovedAt = k_NotRemoved; // the change count at which it was removed
        std::uint32_t PrevEqual = k_NoPlace;
    };
    std::vector<Slot> Slots;
    std::deque<Slot> Added;
    Orvanto::PlaceIndex LastEqual;
    std::uint64_t Changes = 0;
    std::size_t Marked = 0;
    int Raising = 0;
    bool Orphaned = false; // its bus was destroyed during a raise; the raise deletes it
    // Something waits for the outermost raise to end: a listener in `Added`, one marked removed,
    // or the entry orphaned. Never set outside a raise.
    bool Pending = false;

    Slot& At(std::uint32_t place) { return place < Slots.size() ? Slots[place] : Added[place - Slots.size()]; }

    std::uint32_t* FindLast(std::uint64_t hash, const EventListener::Identity& id) {
        return LastEqual.Find(hash, [&](std::uint32_t place) { return At(place).Listener.Id() == id; });
    }

    void Append(EventListener listener) {
        const auto place = static_cast<std::uint32_t>(Slots.size() + Added.size());
        const EventListener::Identity id = listener.Id();
        const std::uint64_t hash = EventListener::IdentityHash()(id);
        std::uint32_t previous = k_NoPlace;
        if (std::uint32_t* last = FindLast(hash, id))
            previous = std::exchange(*last, place);
        else
            LastEqual.Insert(hash, place);
        Slot slot{std::move(listener), k_NotRemoved, previous};
        if (Raising > 0) {
            Added.push_back(std::move(slot));
            Pending = true;
        } else
            Slots.push_back(std::move(slot));
        ++Changes;
        Refresh();
    }

    // The only listener, when there is exactly one and nothing is marked or waiting.
    const EventListener* Single() const {
        return Slots.size() == 1 && Marked == 0 && Added.empty() ? &Slots.front().Listener : nullptr;
    }
    // Keeps the bus's note of the last entry's only listener true after a change.
    void Refresh() const {
        if (EventManager::s_LastEntry == this) EventManager::s_LastSingle = Single();
    }

    void RemoveLast(const EventListener& listener) {
        const EventListener::Identity id = listener.Id();
        std::uint32_t* last = FindLast(EventListener::IdentityHash()(id), id);
        if (!last) return;
        Slot& slot = At(*last);
        if (slot.PrevEqual == k_NoPlace)
            LastEqual.Erase(last);
        else
            *last = slot.PrevEqual;
        slot.RemovedAt = ++Changes;
        ++Marked;
        if (Raising > 0)
            Pending = true;
        else if (Crowded())
            Sweep();
        Refresh();
    }

    bool Crowded() const { return Marked > 0 && Marked * 2 >= Slots.size(); }

    // Drops the marked slots and renumbers the places that name the others (no raise under way).
    void Sweep() {
        std::vector<std::uint32_t> moved(Slots.size(), k_NoPlace);
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < Slots.size(); ++i) {
            if (Slots[i].RemovedAt != k_NotRemoved) continue;
            moved[i] = kept;
            if (kept != i) Slots[kept] = std::move(Slots[i]);
            ++kept;
        }
        Slots.erase(Slots.begin() + kept, Slots.end());
        // A chain holds only listeners still subscribed: only its last one is ever removed.
        for (Slot& s : Slots)
            if (s.PrevEqual != k_NoPlace) s.PrevEqual = moved[s.PrevEqual];
        LastEqual.ForEachPlace([&](std::uint32_t& place) { place = moved[place]; });
        Marked = 0;
        Refresh();
    }

    // Applies what changed during the raises that just ended.
    void Settle() {
        for (Slot& s : Added) Slots.push_back(std::move(s));
        Added.clear();
        if (Crowded()) Sweep();
        Pending = false;
        Refresh();
    }

    std::size_t Count() const { return Slots.size() + (Added.empty() ? 0 : Added.size()) - Marked; }
};

namespace {

std::uint64_t Load8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Two names of the same length `n` < 8 (none of the table's is so short).
[[gnu::noinline]] bool SameShortName(const char* p, const char* q, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

// The bytes of two names of the same length `n` > 16 between their first and last eight.
bool SameMiddle(const char* p, const char* q, std::size_t n) {
    for (std::size_t i = 8; i + 8 < n; i += 8)
        if (Load8(p + i) != Load8(q + i)) return false;
    return true;
}

// Entries whose bus went away while they were being raised; freed when that raise ends.
std::vector<std::unique_ptr<EventManager::Entry>>& Orphans() {
    static std::vector<std::unique_ptr<EventManager::Entry>> orphans;
    return orphans;
}

inline void Call(const EventListener& listener, const std::string& eventName, const EventParam& param) {
    try {
        listener(param);
    } catch (const std::exception& e) {
        Platform::Log::Error("EventManager: a listener of event " + eventName + " failed: " + e.what());
    } catch (...) {
        Platform::Log::Error("EventManager: a listener of event " + eventName + " failed.");
    }
}

// Counts one raise of an entry for as long as it walks it, exceptions included.
class RaiseScope {
public:
    explicit RaiseScope(EventManager::Entry& entry) : m_Entry(entry) { ++m_Entry.Raising; }
    [[gnu::always_inline]] ~RaiseScope() {
        if (--m_Entry.Raising == 0 && m_Entry.Pending) [[unlikely]]
            Finish();
    }
    RaiseScope(const RaiseScope&) = delete;
    RaiseScope& operator=(const RaiseScope&) = delete;

private:
    [[gnu::noinline]] void Finish() {
        if (m_Entry.Orphaned)
            std::erase_if(Orphans(), [this](const auto& e) { return e.get() == &m_Entry; });
        else
            m_Entry.Settle();
    }

    EventManager::Entry& m_Entry;
};

// A raise of several listeners with no other raise of the name under way (see TriggerEvent).
[[gnu::noinline]] void RaiseAll(EventManager::Entry& entry, const std::string& eventName, const EventParam& eventParam) {
    RaiseScope scope(entry);
    // Slots removed before this raise are skipped; those removed during it are still called.
    const std::uint64_t begun = entry.Changes;
    const EventManager::Entry::Slot* slot = entry.Slots.data();
    for (const auto* const end = slot + entry.Slots.size(); slot != end; ++slot)
        if (slot->RemovedAt > begun && !slot->Listener.Expired()) Call(slot->Listener, eventName, eventParam);
}

// Out of the raise's way: the message of a name nobody listens to.
[[gnu::noinline, gnu::cold]] void ReportNoReceiver(const std::string& eventName) {
    Platform::Log::Error("Event " + eventName + " has no receiver! Missing StartListening maybe?");
}

} // namespace

Platform::Ref<EventManager> EventManager::eventManager;

const EventManager* EventManager::s_LastBus = nullptr;
const std::string* EventManager::s_LastName = nullptr;
EventManager::Entry* EventManager::s_LastEntry = nullptr;
const EventListener* EventManager::s_LastSingle = nullptr;
std::size_t EventManager::s_LastSize = static_cast<std::size_t>(-1);
std::uint64_t EventManager::s_LastHead = 0;
std::uint64_t EventManager::s_LastTail = 0;

void EventManager::Remember(const std::string& key, Entry* entry) const {
    s_LastBus = this;
    s_LastName = &key;
    s_LastEntry = entry;
    s_LastSingle = entry->Single();
    s_LastSize = key.size();
    s_LastHead = s_LastSize >= 8 ? Load8(key.data()) : 0;
    s_LastTail = s_LastSize >= 8 ? Load8(key.data() + s_LastSize - 8) : 0;
}

void EventManager::Forget() {
    s_LastBus = nullptr;
    s_LastName = nullptr;
    s_LastEntry = nullptr;
    s_LastSingle = nullptr;
    s_LastSize = static_cast<std::size_t>(-1);
}

// Whether `eventName` is the name raised or changed last. Until a name is remembered the length
// kept matches none.
[[gnu::always_inline]] inline bool EventManager::IsLastName(const std::string& eventName) {
    const std::size_t n = eventName.size();
    if (n != s_LastSize) [[unlikely]]
        return false;
    if (n < 8) [[unlikely]]
        return SameShortName(s_LastName->data(), eventName.data(), n);
    const char* q = eventName.data();
    if (Load8(q) != s_LastHead || Load8(q + n - 8) != s_LastTail) [[unlikely]]
        return false;
    return n <= 16 || SameMiddle(s_LastName->data(), q, n);
}

EventManager::EventManager() {
    static const bool resetHookAdded = [] {
        Platform::AddProcessResetHook(&EventManager::ResetProcessState);
        return true;
    }();
    (void)resetHookAdded;
}

EventManager::~EventManager() {
    if (s_LastBus == this) Forget();
    if (!eventDictionary) return;
    for (auto& [name, entry] : *eventDictionary) {
        if (entry->Raising == 0) continue;
        entry->Orphaned = true;
        entry->Pending = true;
        Orphans().push_back(std::move(entry));
    }
}

EventManager* EventManager::instance() {
    const bool cached = eventManager.Get() != nullptr;
    // The bus's own name is spelt so in its message.
    EventManager* found = FindSceneInstance(eventManager, "EventManger");
    if (found && !cached) found->Init();
    return found;
}

void EventManager::ResetProcessState() {
    eventManager.Reset();
    Forget();
}

void EventManager::Init() {
    if (!eventDictionary) eventDictionary.emplace();
}

EventManager::Entry* EventManager::FindEntry(const std::string& eventName) const {
    if (s_LastBus == this && IsLastName(eventName)) return s_LastEntry;
    if (!eventDictionary) return nullptr;
    auto it = eventDictionary->find(eventName);
    if (it == eventDictionary->end()) return nullptr;
    Remember(it->first, it->second.get());
    return s_LastEntry;
}

EventManager::Entry& EventManager::EntryFor(const std::string& eventName) {
    if (Entry* known = FindEntry(eventName)) return *known;
    Init();
    auto [it, inserted] = eventDictionary->emplace(eventName, std::make_unique<Entry>());
    Remember(it->first, it->second.get());
    return *s_LastEntry;
}

void EventManager::Remove(const std::string& eventName, const EventListener& listener) {
    if (Entry* entry = FindEntry(eventName)) entry->RemoveLast(listener);
}

void EventManager::StartListening(const std::string& eventName, EventListener listener) {
    EventManager* bus = instance();
    if (!bus) return;
    bus->EntryFor(eventName).Append(std::move(listener));
}

void EventManager::StopListening(const std::string& eventName, const EventListener& listener) {
    if (EventManager* bus = eventManager.Get()) bus->Remove(eventName, listener);
}

EventSubscription EventManager::Subscribe(const std::string& eventName, EventListener listener) {
    EventManager* bus = instance();
    if (!bus) return {};
    bus->EntryFor(eventName).Append(listener);
    // Leaves the bus it joined, even when another one has been found since.
    return EventSubscription([busRef = bus->GetRef<EventManager>(), eventName, listener = std::move(listener)] {
        if (EventManager* joined = busRef.Get()) joined->Remove(eventName, listener);
    });
}

void EventManager::TriggerEvent(const std::string& eventName, const EventParam& eventParam) {
    // The bus and the name of the last raise are found without a call (the lookups below do the
    // same when these miss).
    EventManager* bus = eventManager.Get();
    if (!bus && !(bus = instance())) [[unlikely]]
        return;
    Entry* entry;
    if (bus == s_LastBus && IsLastName(eventName)) [[likely]] {
        entry = s_LastEntry;
        // One listener, as most names have, noted beside the entry: kept apart from the loop
        // and reached without going through the entry's list, so that this raise saves and
        // restores only what the call needs.
        if (const EventListener* single = s_LastSingle; single && entry->Raising == 0) [[likely]] {
            if (single->Expired()) return;
            RaiseScope scope(*entry);
            Call(*single, eventName, eventParam);
            return;
        }
    } else if (!(entry = bus->FindEntry(eventName))) [[unlikely]]
        return ReportNoReceiver(eventName);
    if (entry->Raising == 0) [[likely]] {
        // No raise of this name is under way, so nothing is pending: no listener waits in
        // `Added` (the last raise to end settled them), and the slots marked removed were
        // removed before this raise began. Every other slot stood when it began; those added
        // during it wait in `Added` (`Slots` is not resized while raised), and those removed
        // during it are only marked and still called.
        const std::size_t slots = entry->Slots.size();
        if (slots == entry->Marked) [[unlikely]]
            return ReportNoReceiver(eventName);
        if (slots > 1) return RaiseAll(*entry, eventName, eventParam);
        // One listener (not marked: marks are swept once they are half the slots).
        const EventListener& listener = entry->Slots.front().Listener;
        if (listener.Expired()) return;
        RaiseScope scope(*entry);
        Call(listener, eventName, eventParam);
        return;
    }
    RaiseNested(*entry, eventName, eventParam);
}

// A raise inside another raise of the same name.
[[gnu::noinline]] void EventManager::RaiseNested(Entry& entry, const std::string& eventName, const EventParam& eventParam) {
    if (entry.Count() == 0) return ReportNoReceiver(eventName);
    // This raise calls the listeners that stood when it began: those added since wait beyond
    // `slots` or in `added`, and those removed since are still called.
    RaiseScope scope(entry);
    const std::uint64_t begun = entry.Changes;
    const std::size_t slots = entry.Slots.size();
    const std::size_t added = entry.Added.empty() ? 0 : entry.Added.size();
    auto deliver = [&](const Entry::Slot& slot) {
        if (slot.RemovedAt > begun && !slot.Listener.Expired()) Call(slot.Listener, eventName, eventParam);
    };
    for (std::size_t i = 0; i < slots; ++i) deliver(entry.Slots[i]);
    for (std::size_t i = 0; i < added; ++i) deliver(entry.Added[i]);
}

bool EventManager::HasEntry(const std::string& eventName) const { return FindEntry(eventName) != nullptr; }

std::size_t EventManager::ListenerCount(const std::string& eventName) const {
    const Entry* entry = FindEntry(eventName);
    return entry ? entry->Count() : 0;
}

} // namespace Orvanto::AR
