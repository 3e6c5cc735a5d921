/*
 * Forwards scene loads, scene reloads and quitting to the platform's runtime and application,
 * keeping no state of its own.
 */
#include "interaction/helpers/xr_special_functions_helper.h"

#include "platform/app/application.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"

namespace Orvanto::XR::EventSystem {

// The index goes to the runtime as given, with no range check on this side.
void XrSpecialFunctionsHelper::LoadScene(int sceneIndex) { Platform::Runtime::Instance().LoadScene(sceneIndex); }

void XrSpecialFunctionsHelper::ReloadScene() { Platform::Runtime::Instance().ReloadScene(); }

void XrSpecialFunctionsHelper::QuitApplication() { Platform::Application::Quit(); }

// These strings are the names by which the operations are looked up, so they must stay in step
// with the content that uses them.
void XrSpecialFunctionsHelper::Register(Platform::ComponentRegistry& registry) {
    registry.Register<XrSpecialFunctionsHelper>("XrSpecialFunctionsHelper")
        .Operation("LoadScene", &XrSpecialFunctionsHelper::LoadScene)
        .Operation("ReloadScene", &XrSpecialFunctionsHelper::ReloadScene)
        .Operation("QuitApplication", &XrSpecialFunctionsHelper::QuitApplication);
}

} // namespace Orvanto::XR::EventSystem
