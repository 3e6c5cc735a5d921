/*
 * Makes the UI component types known to the registry by handing it to each type's own Register in
 * turn; nothing is kept here.
 */
#include "ui/components.h"

#include "ui/fps.h"
#include "ui/localization_component.h"
#include "ui/localization_controller.h"
#include "ui/my_log.h"
#include "ui/show_log_by_click.h"
#include "ui/toggle_button.h"
#include "ui/toggle_text.h"
#include "ui/ui_manager.h"
#include "ui/ui_text_scaler.h"
#include "ui/version_number.h"

namespace Orvanto {

// A new UI component type needs its own line here, because this function does not discover types.
void RegisterUiComponents(Platform::ComponentRegistry& registry) {
    AR::UIManager::Register(registry);
    LocalizationController::Register(registry);
    LocalizationComponent::Register(registry);
    AR::ToggleButton::Register(registry);
    AR::ToggleText::Register(registry);
    UITextScaler::Register(registry);
    MyLog::Register(registry);
    ShowLogByClick::Register(registry);
    FPS::Register(registry);
    VersionNumber::Register(registry);
}

} // namespace Orvanto
