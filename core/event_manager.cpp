#include "core/event_manager.h"

#include "platform/log/log.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"

#include <algorithm>

namespace Orvanto::AR {

Platform::Ref<EventManager> EventManager::eventManager;

EventManager* EventManager::instance() {
    if (EventManager* known = eventManager.Get()) return known;
    EventManager* found = nullptr;
    found = Platform::Runtime::Instance().ActiveScene().FindObjectOfType<EventManager>();
    eventManager = found ? found->GetRef<EventManager>() : Platform::Ref<EventManager>();
    if (!found) {
        Platform::Log::Error("There needs to be one active EventManger script on a GameObject in your scene.");
        return nullptr;
    }
    found->Init();
    return found;
}

void EventManager::Init() {
    if (!eventDictionary) eventDictionary.emplace();
}

void EventManager::StartListening(const std::string& eventName, EventListener listener) {
    EventManager* bus = instance();
    if (!bus) return;
    auto& table = *bus->eventDictionary;
    auto it = table.find(eventName);
    auto next = std::make_shared<ListenerList>();
    if (it != table.end() && it->second) {
        next->reserve(it->second->size() + 1);
        *next = *it->second;
    }
    next->push_back(std::move(listener));
    table[eventName] = std::move(next);
}

void EventManager::StopListening(const std::string& eventName, const EventListener& listener) {
    EventManager* bus = eventManager.Get();
    if (!bus || !bus->eventDictionary) return;
    auto& table = *bus->eventDictionary;
    auto it = table.find(eventName);
    if (it == table.end()) return;
    const ListenerList& current = *it->second;
    auto last = std::find(current.rbegin(), current.rend(), listener);
    if (last == current.rend()) return;
    auto next = std::make_shared<ListenerList>(current);
    next->erase(next->begin() + (std::distance(last, current.rend()) - 1));
    it->second = std::move(next);
}

void EventManager::TriggerEvent(const std::string& eventName, EventParam eventParam) {
    EventManager* bus = instance();
    if (!bus) return;
    auto& table = *bus->eventDictionary;
    auto it = table.find(eventName);
    if (it == table.end() || it->second->empty()) {
        Platform::Log::Error("Event " + eventName + " has no receiver! Missing StartListening maybe?");
        return;
    }
    // The snapshot keeps this raise's list alive even if a listener replaces it or destroys the bus.
    SharedList snapshot = it->second;
    for (const EventListener& listener : *snapshot) listener(eventParam);
}

bool EventManager::HasEntry(const std::string& eventName) const {
    return eventDictionary && eventDictionary->contains(eventName);
}

std::size_t EventManager::ListenerCount(const std::string& eventName) const {
    if (!eventDictionary) return 0;
    auto it = eventDictionary->find(eventName);
    return it == eventDictionary->end() ? 0 : it->second->size();
}

} // namespace Orvanto::AR
