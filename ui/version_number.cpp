/*
 * Start writes a fixed prefix and the application's version to the label once; nothing here
 * refreshes it later.
 */
#include "ui/version_number.h"

#include "platform/app/application.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/ui/text.h"

void VersionNumber::Start() {
    auto* text = GetComponent<Platform::Text>();
    if (!text) {
        Platform::Log::Error("VersionNumber needs a Text on " + GameObject().Name());
        return;
    }
    text->SetText("Orvanto AR - " + Platform::Application::Version());
}

// No fields are registered, so the scene data has nothing to set.
void VersionNumber::Register(Platform::ComponentRegistry& registry) { registry.Register<VersionNumber>("VersionNumber"); }
