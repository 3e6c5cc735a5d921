#pragma once

#include "core/event_listener.h"
#include "core/event_param.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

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
//   a listener take effect from the next raise of that name;
// - a nested raise is delivered completely before the outer one goes on.
//
// Thread affinity: main thread only (raisers and listeners all run there), so nothing is locked.
class EventManager : public Platform::Component {
public:
    using ListenerList = std::vector<EventListener>;

    // The bus of the scene, or null (with an error logged) when the scene has none. Initialises
    // the name table of the bus it finds.
    static EventManager* instance();

    void Init();

    static void StartListening(const std::string& eventName, EventListener listener);
    // Never searches the scene: with no bus known, this does nothing.
    static void StopListening(const std::string& eventName, const EventListener& listener);
    static void TriggerEvent(const std::string& eventName, EventParam eventParam);

    // Inspection for tests and diagnostics: whether the name has an entry, and its list.
    bool HasEntry(const std::string& eventName) const;
    std::size_t ListenerCount(const std::string& eventName) const;

private:
    // Lists are immutable once stored; a raise keeps the list it started with alive while
    // listeners replace the stored one.
    using SharedList = std::shared_ptr<const ListenerList>;

    std::optional<std::unordered_map<std::string, SharedList>> eventDictionary;

    static Platform::Ref<EventManager> eventManager;
};

} // namespace Orvanto::AR
