/*
 * Registers the content handler under the name by which the component registry knows it.
 */
#include "content/components.h"

#include "content/asset_bundle_handler.h"
#include "platform/scene/component_registry.h"

namespace Orvanto {

void RegisterContentComponents(Platform::ComponentRegistry& registry) {
    registry.Register<AR::AssetBundleHandler>("AssetBundleHandler");
}

} // namespace Orvanto
