#pragma once

// A UI button. A click runs the author's OnClick list first, then the listeners added from code,
// in the order they were added; both are taken as they stand when the click starts, so a
// listener added or removed during a click takes effect from the next one. A button that is not
// enabled in an active hierarchy, or not interactable, ignores clicks. Main thread only.

#include "platform/scene/callback_list.h"
#include "platform/scene/component.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace Platform {

class ComponentRegistry;
class Scene;

class Button : public Component {
public:
    using ListenerId = std::uint64_t;

    ListenerId AddListener(std::function<void()> listener);
    // False when no listener has that id (already removed).
    bool RemoveListener(ListenerId id);
    void RemoveAllListeners() { m_Listeners.clear(); }
    std::size_t ListenerCount() const { return m_Listeners.size(); }

    CallbackList& OnClick() { return m_OnClick; }
    const CallbackList& OnClick() const { return m_OnClick; }

    // The button's face; a transparent one (alpha 0) is an invisible touch area.
    const glm::vec4& Color() const { return m_Color; }
    void SetColor(const glm::vec4& color) { m_Color = color; }

    bool Interactable() const { return m_Interactable; }
    void SetInteractable(bool interactable) { m_Interactable = interactable; }

    // A click by the user (the host). Returns whether it was taken.
    bool Click();

    // Type "Button": fields "Interactable", "Color" (RGBA), "OnClick" (a CallbackList); operations
    // "SetInteractable" (bool), "SetEnabled" (bool) and "Click".
    static void Register(ComponentRegistry& registry);

private:
    struct Listener {
        ListenerId Id;
        std::function<void()> Fn;
    };

    CallbackList m_OnClick;
    std::vector<Listener> m_Listeners;
    ListenerId m_NextId = 1;
    bool m_Interactable = true;
    glm::vec4 m_Color{0.11f, 0.40f, 0.75f, 0.94f};
};

// For hosts (simulator scenarios, tests): clicks the button on the active object at `path`
// ("Canvas/Menu/Start", see Scene::Find) in `scene`, or in the current runtime's active scene.
// Logs an error and returns false when there is no such active object, it has no Button, or the
// button does not take the click.
bool ClickButton(std::string_view path, Scene* scene = nullptr);

} // namespace Platform
