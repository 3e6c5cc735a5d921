/*
 * Runs an author-set callback list when the engine step that arrives, or the moment a callback
 * list passes in, equals the one this component is set to.
 */
#include "interaction/actions/do_action.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"

namespace Orvanto::AR_Tarsel::Actions {

void DoAction::PerformAction(Triggers trigger) {
    if (trigger != Trigger) return;
    Action.Invoke();
    if (DEBUG) Platform::Log::Info("[" + GameObject().Name() + "]: Action performed.");
}

void DoAction::Register(Platform::ComponentRegistry& registry) {
    registry.Register<DoAction>("DoAction")
        .Field("DEBUG", &DoAction::DEBUG)
        .Field("Trigger", &DoAction::Trigger,
               {{"ON_START", Triggers::ON_START},
                {"ON_UPDATE", Triggers::ON_UPDATE},
                {"ON_MOUSE_DOWN", Triggers::ON_MOUSE_DOWN},
                {"ON_MOUSE_UP", Triggers::ON_MOUSE_UP}})
        .Field("Action", &DoAction::Action)
        .Operation("PerformAction", Platform::ArgKind::Int,
                   [](DoAction& action, const Platform::CallArgument& argument) {
                       // The number is cast as it comes: 2 stands for ON_MOUSE_DOWN, while 7 names
                       // no moment, equals none of the Trigger values the field can name, and so
                       // runs nothing.
                       action.PerformAction(static_cast<Triggers>(std::get<int>(argument)));
                   })
        .Operation("SetEnabled", &DoAction::SetEnabled);
}

} // namespace Orvanto::AR_Tarsel::Actions
