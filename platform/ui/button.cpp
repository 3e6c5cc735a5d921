/*
 * Runs button clicks and exposes the button to the component registry. Click is the single path
 * for a press, whether it comes from the host, from ClickButton or from the registered operation,
 * so the enabled and interactable checks apply to each of them.
 */
#include "platform/ui/button.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"

#include <fmt/format.h>

#include <algorithm>

namespace Platform {

Button::ListenerId Button::AddListener(std::function<void()> listener) {
    // Ids only count up and are not reused, so a stale id cannot remove a later listener.
    const ListenerId id = m_NextId++;
    m_Listeners.push_back({id, std::move(listener)});
    return id;
}

bool Button::RemoveListener(ListenerId id) {
    return std::erase_if(m_Listeners, [id](const Listener& l) { return l.Id == id; }) > 0;
}

bool Button::Click() {
    if (!IsActiveAndEnabled() || !m_Interactable) return false;
    // Taken first: a call of the list may change the listeners or destroy this button (the list
    // runs from its own copy).
    const std::vector<Listener> listeners = m_Listeners;
    // From here on only the local copy is used, no member, because this call may have destroyed
    // the button.
    m_OnClick.Invoke();
    for (const auto& listener : listeners) {
        try {
            listener.Fn();
        } catch (const std::exception& e) {
            // A listener that throws a standard exception is logged and the rest still run.
            Log::Error(fmt::format("Button click listener: {}", e.what()));
        }
    }
    return true;
}

void Button::Register(ComponentRegistry& registry) {
    registry.Register<Button>("Button")
        .Field("Interactable", &Button::m_Interactable)
        .Field("Color", &Button::m_Color)
        .Field("OnClick", &Button::m_OnClick)
        .Operation("SetInteractable", &Button::SetInteractable)
        .Operation("SetEnabled", &Component::SetEnabled)
        // Lets content click a button from a list (a tap on a world-space button's collider).
        .Operation("Click", &Button::Click);
}

bool ClickButton(std::string_view path, Scene* scene) {
    if (!scene) scene = &Runtime::Instance().ActiveScene();
    SceneObject* object = scene->Find(path);
    if (!object) {
        Log::Error(fmt::format("ClickButton: no active object \"{}\" in the scene", path));
        return false;
    }
    Button* button = object->GetComponent<Button>();
    if (!button) {
        Log::Error(fmt::format("ClickButton: object \"{}\" has no Button", path));
        return false;
    }
    // The button is read again only after a refusal, when no callback has run and it still exists.
    // "disabled" also covers an inactive hierarchy.
    if (!button->Click()) {
        Log::Error(
            fmt::format("ClickButton: the button \"{}\" is {}", path, button->Interactable() ? "disabled" : "not interactable"));
        return false;
    }
    return true;
}

} // namespace Platform
