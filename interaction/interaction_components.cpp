/*
 * Fills the component registry with the interaction types in one call, mostly by handing the
 * registry to the type's own Register function.
 */
#include "interaction/components.h"

#include "interaction/actions/do_action.h"
#include "interaction/helpers/xr_animator_helper.h"
#include "interaction/helpers/xr_event_args_behavior.h"
#include "interaction/helpers/xr_material_helper.h"
#include "interaction/helpers/xr_object_helper.h"
#include "interaction/helpers/xr_special_functions_helper.h"
#include "interaction/layers/layer.h"
#include "interaction/layers/layer_button.h"
#include "interaction/layers/layer_group_button.h"
#include "interaction/xr_event_handler.h"
#include "interaction/xr_event_manager.h"
#include "interaction/xr_event_thrower.h"
#include "interaction/xr_event_thrower_sequence.h"
#include "platform/scene/component_registry.h"

namespace Orvanto {

// A new interaction component needs its header included above and a line in this function; one
// that inherits another's registration goes below its base.
void RegisterInteractionComponents(Platform::ComponentRegistry& registry) {
    using namespace XR::EventSystem;
    // Registered directly, because the manager has no fields or operations to describe and no
    // Register function of its own.
    registry.Register<XrEventManager>("XrEventManager");
    // Bases before the types that inherit their fields and operations.
    XrEventThrower::Register(registry);
    XrEventThrowerSequence::Register(registry);
    XrEventHandler::Register(registry);
    AR_Tarsel::Actions::DoAction::Register(registry);
    Layers::Layer::Register(registry);
    Layers::LayerButton::Register(registry);
    // Takes over LayerButton's field and operation through Inherit, so LayerButton has to be in
    // the registry by now.
    Layers::LayerGroupButton::Register(registry);
    XrEventArgsBehavior::Register(registry);
    XrAnimatorHelper::Register(registry);
    XrMaterialHelper::Register(registry);
    XrSpecialFunctionsHelper::Register(registry);
    XrObjectHelper::Register(registry);
}

} // namespace Orvanto
