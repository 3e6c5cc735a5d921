#pragma once

#include "platform/scene/component.h"

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto::XR::EventSystem {

// Scene loads and quitting for CallbackLists. A load asked for inside a frame happens at the
// end of that frame (the runtime's rule). Main thread only.
class XrSpecialFunctionsHelper : public Platform::Component {
public:
    void LoadScene(int sceneIndex);
    // Loads the build index that is active at the time of the call again.
    void ReloadScene();
    void QuitApplication();

    // Type "XrSpecialFunctionsHelper": operations "LoadScene" (int), "ReloadScene",
    // "QuitApplication".
    static void Register(Platform::ComponentRegistry& registry);
};

} // namespace Orvanto::XR::EventSystem
