#pragma once

// A localized label: replaces the text of its label by the table's text for Key once the
// language table is loaded (at once when it already is). Stays subscribed while disabled, so a
// hidden screen's labels are right when it is shown. Main thread only.

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

#include <string>

class EventArgsBase;

namespace Platform {
class ComponentRegistry;
class Text;
} // namespace Platform

class LocalizationComponent : public Platform::Component {
public:
    std::string Key;
    Platform::Ref<Platform::Text> TextComponent;

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

    void HandleOnLanguageLoaded(Platform::SceneObject* sender, const EventArgsBase* args);
    void SetText();

    bool EventsInitialized() const { return m_EventsInitialized; }

    // Type "LocalizationComponent": fields "Key", "TextComponent"; operation "SetText".
    static void Register(Platform::ComponentRegistry& registry);

private:
    void Subscribe();
    void Unsubscribe();

    bool m_EventsInitialized = false;
};
