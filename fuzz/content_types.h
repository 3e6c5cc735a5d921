#pragma once

// The component types presentation content may use, as `package inspect` registers them, so that
// the fuzz targets instantiate what they parse the way the viewer would.

#include "interaction/components.h"
#include "platform/input/input_module.h"
#include "platform/render/render_module.h"
#include "platform/scene/component_registry.h"
#include "platform/thread/main_thread.h"
#include "platform/ui/ui_module.h"

namespace Fuzz {

inline const Platform::ComponentRegistry& ContentTypes() {
    static Platform::ComponentRegistry registry;
    static const bool registered = [] {
        Platform::MainThread::MarkCurrent();
        Platform::InputModule::RegisterComponents(registry);
        Platform::RenderModule::RegisterComponents(registry);
        Platform::UiModule::RegisterComponents(registry);
        Orvanto::RegisterInteractionComponents(registry);
        return true;
    }();
    (void)registered;
    return registry;
}

} // namespace Fuzz
