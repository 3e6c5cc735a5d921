#pragma once

// The screen manager: shows and hides the viewer's authored panels and overlays in reaction to
// twelve application events, and sets the information line. It holds no state of its own; what
// each event does is one table (ScreenTable), not code per event. Subscribed exactly while
// enabled. Main thread only.

#include "core/event_param.h"
#include "core/event_subscription.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

#include <string>
#include <vector>

namespace Platform {
class ComponentRegistry;
class Text;
} // namespace Platform

namespace Orvanto::AR {

class UIManager : public Platform::Component {
public:
    // --- Author-set references (all must be set) ---
    Platform::Ref<Platform::SceneObject> LoadingScreen;
    Platform::Ref<Platform::SceneObject> RunOvtOrTryScreen;
    Platform::Ref<Platform::SceneObject> DeviceNotSupportedWindow;
    Platform::Ref<Platform::SceneObject> ContentNotLoadedWindow;
    Platform::Ref<Platform::SceneObject> MainScreen;
    Platform::Ref<Platform::SceneObject> ScaleAndRotateScreen;
    Platform::Ref<Platform::SceneObject> MoveScreen;
    Platform::Ref<Platform::SceneObject> ScanScreen;
    Platform::Ref<Platform::SceneObject> ObjectPlaceScreen;
    Platform::Ref<Platform::SceneObject> BtnMenu;
    Platform::Ref<Platform::SceneObject> Menu;
    Platform::Ref<Platform::Text> TxtInfo;

    using Screen = Platform::Ref<Platform::SceneObject> UIManager::*;

    // One activation: the screen and whether it is shown (+) or hidden (-).
    struct Step {
        Screen Target;
        bool Active;
    };
    // What one event does. `Reads` picks the payload-dependent handlers; `Steps` is used when the
    // payload's Error is false (or not read), `ErrorSteps` when it is true.
    struct Handler {
        enum class Reads { Nothing, String, Error };
        const std::string* Event;
        const char* Name;
        Reads Payload;
        std::vector<Step> Steps;
        std::vector<Step> ErrorSteps;
    };
    // In the order of subscription.
    static const std::vector<Handler>& ScreenTable();

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    // Runs the handler of `eventName` as the bus would (for tools); false when none handles it.
    bool Handle(const std::string& eventName, EventParam param);

    // Type "UIManager": the twelve reference fields.
    static void Register(Platform::ComponentRegistry& registry);

private:
    void Run(const Handler& handler, const EventParam& param);
    std::vector<Orvanto::EventSubscription> m_Subscriptions;
};

} // namespace Orvanto::AR
