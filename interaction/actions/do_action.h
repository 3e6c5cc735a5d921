#pragma once

#include "platform/scene/callback_list.h"
#include "platform/scene/component.h"

#include <cstdint>

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto::AR_Tarsel::Actions {

// The moments of DoAction.
enum class Triggers : std::int32_t { ON_START = 0, ON_UPDATE = 1, ON_MOUSE_DOWN = 2, ON_MOUSE_UP = 3 };

// Runs its Action list at one moment, directly, without the interaction bus. Main thread only.
class DoAction : public Platform::Component {
public:
    // Runs Action when trigger is this action's Trigger; with DEBUG it then logs
    // "[<object name>]: Action performed.".
    void PerformAction(Triggers trigger);

    void Start() override { PerformAction(Triggers::ON_START); }
    void Update() override { PerformAction(Triggers::ON_UPDATE); }
    void OnMouseDown() override { PerformAction(Triggers::ON_MOUSE_DOWN); }
    void OnMouseUp() override { PerformAction(Triggers::ON_MOUSE_UP); }

    // Type "DoAction": fields "DEBUG", "Trigger", "Action"; operations "PerformAction" (int, the
    // moment's value), "SetEnabled" (bool).
    static void Register(Platform::ComponentRegistry& registry);

    // Author-set.
    bool DEBUG = false;
    Triggers Trigger = Triggers::ON_START;
    Platform::CallbackList Action;
};

} // namespace Orvanto::AR_Tarsel::Actions
