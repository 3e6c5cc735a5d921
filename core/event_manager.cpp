#include "core/event_manager.h"

#include "core/scene_instance.h"
#include "platform/log/log.h"
#include "platform/process/process_state.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace Orvanto::AR {

namespace {
constexpr std::uint64_t k_NotRemoved = std::numeric_limits<std::uint64_t>::max();
} // namespace

// The listeners of one name. While a raise walks `Slots` the vector is never resized: new
// listeners wait in `Added` (a deque, so that a nested raise can call them without them moving)
// and removed ones are only marked, until the outermost raise ends.
struct EventManager::Entry {
    struct Slot {
        EventListener Listener;
        std::uint64_t RemovedAt = k_NotRemoved; // the change count at which it was removed
    };
    std::vector<Slot> Slots;
    std::deque<Slot> Added;
    std::uint64_t Changes = 0;
    std::size_t Marked = 0;
    int Raising = 0;
    bool Orphaned = false; // its bus was destroyed during a raise; the raise deletes it
    // Something waits for the outermost raise to end: a listener in `Added`, one marked removed,
    // or the entry orphaned. Never set outside a raise.
    bool Pending = false;

    void Append(EventListener listener) {
        if (Raising > 0) {
            Added.push_back({std::move(listener)});
            Pending = true;
        } else
            Slots.push_back({std::move(listener)});
        ++Changes;
    }

    void RemoveLast(const EventListener& listener) {
        auto matches = [&](const Slot& s) { return s.RemovedAt == k_NotRemoved && s.Listener == listener; };
        auto mark = [&](Slot& s) {
            s.RemovedAt = ++Changes;
            ++Marked;
            Pending = true;
        };
        for (auto it = Added.rbegin(); it != Added.rend(); ++it)
            if (matches(*it)) return mark(*it);
        for (auto it = Slots.rbegin(); it != Slots.rend(); ++it) {
            if (!matches(*it)) continue;
            if (Raising > 0) return mark(*it);
            Slots.erase(std::next(it).base());
            ++Changes;
            return;
        }
    }

    // Applies what changed during the raises that just ended.
    void Settle() {
        if (Added.empty() && Marked == 0) return; // the usual raise changed nothing
        for (Slot& s : Added) Slots.push_back(std::move(s));
        Added.clear();
        if (Marked > 0) std::erase_if(Slots, [](const Slot& s) { return s.RemovedAt != k_NotRemoved; });
        Marked = 0;
        Pending = false;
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
    const EventManager::Entry::Slot* slot = entry.Slots.data();
    for (const auto* const end = slot + entry.Slots.size(); slot != end; ++slot)
        if (!slot->Listener.Expired()) Call(slot->Listener, eventName, eventParam);
}

// Out of the raise's way: the message of a name nobody listens to.
[[gnu::noinline, gnu::cold]] void ReportNoReceiver(const std::string& eventName) {
    Platform::Log::Error("Event " + eventName + " has no receiver! Missing StartListening maybe?");
}

} // namespace

Platform::Ref<EventManager> EventManager::eventManager;

void EventManager::Remember(const std::string& key, Entry* entry) const {
    m_LastName = &key;
    m_LastEntry = entry;
    m_LastSize = key.size();
    m_LastHead = m_LastSize >= 8 ? Load8(key.data()) : 0;
    m_LastTail = m_LastSize >= 8 ? Load8(key.data() + m_LastSize - 8) : 0;
}

// Whether `eventName` is the name raised or changed last. Until a name is remembered the length
// kept matches none.
[[gnu::always_inline]] inline bool EventManager::IsLastName(const std::string& eventName) const {
    const std::size_t n = eventName.size();
    if (n != m_LastSize) [[unlikely]]
        return false;
    if (n < 8) [[unlikely]]
        return SameShortName(m_LastName->data(), eventName.data(), n);
    const char* q = eventName.data();
    if (Load8(q) != m_LastHead || Load8(q + n - 8) != m_LastTail) [[unlikely]]
        return false;
    return n <= 16 || SameMiddle(m_LastName->data(), q, n);
}

EventManager::EventManager() {
    static const bool resetHookAdded = [] {
        Platform::AddProcessResetHook(&EventManager::ResetProcessState);
        return true;
    }();
    (void)resetHookAdded;
}

EventManager::~EventManager() {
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

void EventManager::ResetProcessState() { eventManager.Reset(); }

void EventManager::Init() {
    if (!eventDictionary) eventDictionary.emplace();
}

EventManager::Entry* EventManager::FindEntry(const std::string& eventName) const {
    if (IsLastName(eventName)) return m_LastEntry;
    if (!eventDictionary) return nullptr;
    auto it = eventDictionary->find(eventName);
    if (it == eventDictionary->end()) return nullptr;
    Remember(it->first, it->second.get());
    return m_LastEntry;
}

EventManager::Entry& EventManager::EntryFor(const std::string& eventName) {
    if (Entry* known = FindEntry(eventName)) return *known;
    Init();
    auto [it, inserted] = eventDictionary->emplace(eventName, std::make_unique<Entry>());
    Remember(it->first, it->second.get());
    return *m_LastEntry;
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
    if (bus->IsLastName(eventName)) [[likely]]
        entry = bus->m_LastEntry;
    else if (!(entry = bus->FindEntry(eventName))) [[unlikely]]
        return ReportNoReceiver(eventName);
    if (entry->Raising == 0) [[likely]] {
        // No raise of this name is under way, so nothing is pending: no listener waits in
        // `Added` and none is marked removed (the last raise to end settled them). Every slot
        // stood when this raise began; those added during it wait in `Added` (`Slots` is not
        // resized while raised), and those removed during it are only marked and still called.
        const std::size_t slots = entry->Slots.size();
        if (slots == 0) [[unlikely]]
            return ReportNoReceiver(eventName);
        if (slots > 1) return RaiseAll(*entry, eventName, eventParam);
        // One listener, as most names have: kept apart from the loop, so that this raise saves
        // and restores only what the call needs.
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
