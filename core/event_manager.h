#pragma once

#include "core/event_listener.h"
#include "core/event_param.h"
#include "core/event_subscription.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Orvanto::AR {

// The application event bus: listener lists stored by exact event name. Placed once in the scene
// by the author; every operation is static and finds the bus through `instance()`.
//
// Delivery rules:
// - a listener subscribed twice is called twice per raise; removal takes the last equal one;
// - a raise calls the list as it stood when the raise began: subscriptions and removals made by
//   a listener take effect from the next raise of that name (a nested one included);
// - a nested raise is delivered completely before the outer one goes on;
// - a listener whose owner (a scene object or component) has been destroyed is skipped, even
//   when the raise began before;
// - a listener that throws is logged and the raise goes on with the next one.
//
// Cost: subscribing and removing are amortised O(1) in any order (a removal finds its listener
// through a table of identities, and the places it leaves are swept once they are half the
// list); changes made while a raise of that name runs are kept aside and applied when its
// outermost raise ends. A raise of the name raised last needs no hash lookup.
//
// Thread affinity: main thread only (raisers and listeners all run there), so nothing is locked.
class EventManager : public Platform::Component {
public:
    // The bus of the scene, or null (with an error logged) when the scene has none. Initialises
    // the name table of the bus it finds.
    static EventManager* instance();

    EventManager();
    ~EventManager() override;

    void Init();

    static void StartListening(const std::string& eventName, EventListener listener);
    // Never searches the scene: with no bus known, this does nothing.
    static void StopListening(const std::string& eventName, const EventListener& listener);
    // StartListening, and the subscription that removes the listener again from this same bus
    // when it is reset or destroyed. Empty (and the error logged) when there is no bus.
    [[nodiscard]] static EventSubscription Subscribe(const std::string& eventName, EventListener listener);
    static void TriggerEvent(const std::string& eventName, const EventParam& eventParam);

    // Inspection for tests and diagnostics: whether the name has an entry, and its list.
    bool HasEntry(const std::string& eventName) const;
    std::size_t ListenerCount(const std::string& eventName) const;

    // Forgets the bus found last, so that a new run starts as the process did.
    static void ResetProcessState();

    struct Entry; // the listeners of one name (event_manager.cpp)

private:
    Entry& EntryFor(const std::string& eventName);
    Entry* FindEntry(const std::string& eventName) const;
    void Remove(const std::string& eventName, const EventListener& listener);

    static void RaiseNested(Entry& entry, const std::string& eventName, const EventParam& eventParam);
    void Remember(const std::string& key, Entry* entry) const;
    static void Forget();
    static bool IsLastName(const std::string& eventName);

    std::optional<std::unordered_map<std::string, std::unique_ptr<Entry>>> eventDictionary;
    // The name raised or changed last, its entry and its bus (entries are never deleted while
    // the bus lives; the bus forgets them when it goes). Its length and its first and last eight
    // bytes are kept here too, so that a raise of that name compares it without reaching the
    // key. Kept outside the bus, so that a raise finds the entry without first loading the bus.
    static const EventManager* s_LastBus;
    static const std::string* s_LastName;
    static Entry* s_LastEntry;
    // Its only listener while it has exactly one (and nothing marked or waiting), else null.
    static const EventListener* s_LastSingle;
    static std::size_t s_LastSize;
    static std::uint64_t s_LastHead;
    static std::uint64_t s_LastTail;

    static Platform::Ref<EventManager> eventManager;
};

} // namespace Orvanto::AR
