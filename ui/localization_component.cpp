/*
 * Keeps a label's text in step with the language table. Awake finds the label, subscribes to the
 * controller's static event and tries to set the text at once; if the table is not in yet, the
 * event sets it later.
 */
#include "ui/localization_component.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/ui/text.h"
#include "ui/localization_controller.h"

void LocalizationComponent::Awake() {
    // A label assigned beforehand is kept; otherwise the one on the same object is used.
    if (!TextComponent.Get())
        if (auto* text = GetComponent<Platform::Text>()) TextComponent = Platform::RefTo(text);
    Subscribe();
    SetText();
}

void LocalizationComponent::OnEnable() { Subscribe(); }

void LocalizationComponent::OnDestroy() { Unsubscribe(); }

void LocalizationComponent::Subscribe() {
    // Awake and OnEnable both come here; a second entry would survive Unsubscribe, which removes
    // one.
    if (m_EventsInitialized) return;
    // Raise works on a copy of the list, so the callback can still run after Unsubscribe; the
    // reference is therefore checked.
    Platform::Ref<LocalizationComponent> self = GetRef<LocalizationComponent>();
    LocalizationController::OnLanguageLoaded().Add(this, [self](Platform::SceneObject* sender, const EventArgsBase* args) {
        if (LocalizationComponent* label = self.Get()) label->HandleOnLanguageLoaded(sender, args);
    });
    m_EventsInitialized = true;
}

void LocalizationComponent::Unsubscribe() {
    if (!m_EventsInitialized) return;
    LocalizationController::OnLanguageLoaded().Remove(this);
    m_EventsInitialized = false;
}

void LocalizationComponent::HandleOnLanguageLoaded(Platform::SceneObject*, const EventArgsBase*) { SetText(); }

void LocalizationComponent::SetText() {
    LocalizationController* controller = LocalizationController::Instance();
    if (!controller || !controller->IsInitialized) return;
    Platform::Text* text = TextComponent.Get();
    if (!text) {
        Platform::Log::Error("LocalizationComponent text not found!! - " + GameObject().Name());
        return;
    }
    std::string localized = controller->GetLocalizationText(Key);
    // A key without text leaves the label as it was.
    if (!localized.empty()) text->SetText(std::move(localized));
}

void LocalizationComponent::Register(Platform::ComponentRegistry& registry) {
    registry.Register<LocalizationComponent>("LocalizationComponent")
        .Field("Key", &LocalizationComponent::Key)
        .Field("TextComponent", &LocalizationComponent::TextComponent)
        .Operation("SetText", &LocalizationComponent::SetText);
}
