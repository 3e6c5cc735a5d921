/*
 * Registers the launch components; DeepLinkListener has no Register of its own, so it is entered
 * here, without fields or operations.
 */
#include "launch/components.h"

#include "launch/deep_link_listener.h"
#include "launch/open_another_app.h"
#include "platform/scene/component_registry.h"

namespace Orvanto {

void RegisterLaunchComponents(Platform::ComponentRegistry& registry) {
    CrossPlatformUtils::OpenAnotherApp::Register(registry);
    registry.Register<DeepLinkListener>("DeepLinkListener");
}

} // namespace Orvanto
