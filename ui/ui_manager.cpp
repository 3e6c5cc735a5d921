/*
 * Turns application events into screen changes by data. ScreenTable pairs an event with a list of
 * steps, OnEnable subscribes one callback per row, and Run applies the chosen row to this
 * manager's references. Handle looks a row up by event name and reaches the same Run without going
 * through the bus. A second table, ScreenFields, serves both the check in Start and the field list
 * in Register. Both tables hold member pointers instead of objects, so one static copy works for
 * any number of managers.
 */
#include "ui/ui_manager.h"

#include "core/event_definition.h"
#include "core/event_listener.h"
#include "core/event_manager.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/ui/text.h"

namespace Orvanto::AR {

namespace {

using H = UIManager::Handler;
using R = UIManager::Handler::Reads;
constexpr bool On = true;
constexpr bool Off = false;

// Pairs a field's registered name with its member pointer, which gives a reference only when
// applied to an instance, as in this->*r.Field.
struct Reference {
    const char* Name;
    UIManager::Screen Field;
};

// TxtInfo cannot be listed here because Screen points only to SceneObject references, so Start and
// Register handle it separately.
const std::vector<Reference>& ScreenFields() {
    static const std::vector<Reference> fields = {
        {"LoadingScreen", &UIManager::LoadingScreen},
        {"RunOvtOrTryScreen", &UIManager::RunOvtOrTryScreen},
        {"DeviceNotSupportedWindow", &UIManager::DeviceNotSupportedWindow},
        {"ContentNotLoadedWindow", &UIManager::ContentNotLoadedWindow},
        {"MainScreen", &UIManager::MainScreen},
        {"ScaleAndRotateScreen", &UIManager::ScaleAndRotateScreen},
        {"MoveScreen", &UIManager::MoveScreen},
        {"ScanScreen", &UIManager::ScanScreen},
        {"ObjectPlaceScreen", &UIManager::ObjectPlaceScreen},
        {"BtnMenu", &UIManager::BtnMenu},
        {"Menu", &UIManager::Menu},
    };
    return fields;
}

} // namespace

// A screen that a row does not name keeps its current state: UIEditPosition shows MoveScreen and
// hides BtnMenu, but leaves MainScreen as it was. A new screen therefore has to be added to each
// row that should hide it.
const std::vector<UIManager::Handler>& UIManager::ScreenTable() {
    using U = UIManager;
    using E = EventDefinition;
    // Subscribed callbacks keep references to these rows, so the table has to stay in place and
    // unchanged for the life of the program.
    static const std::vector<Handler> table = {
        {&E::UIAssetBundleIsNull,
         "AssetBundleIsNullWindow",
         R::Nothing,
         {{&U::ContentNotLoadedWindow, On},
          {&U::RunOvtOrTryScreen, Off},
          {&U::DeviceNotSupportedWindow, Off},
          {&U::LoadingScreen, Off},
          {&U::MainScreen, Off},
          {&U::ScaleAndRotateScreen, Off},
          {&U::MoveScreen, Off},
          {&U::ScanScreen, Off},
          {&U::ObjectPlaceScreen, Off}},
         {}},
        {&E::UIDeviceNotSupported,
         "DeviceNotSupported",
         R::Nothing,
         {{&U::DeviceNotSupportedWindow, On},
          {&U::ContentNotLoadedWindow, Off},
          {&U::RunOvtOrTryScreen, Off},
          {&U::LoadingScreen, Off},
          {&U::MainScreen, Off},
          {&U::ScaleAndRotateScreen, Off},
          {&U::MoveScreen, Off},
          {&U::ScanScreen, Off},
          {&U::ObjectPlaceScreen, Off}},
         {}},
        {&E::ChangeInfoText, "ChangeInfoText", R::String, {}, {}},
        {&E::OpenedFromBackground, "OpenedFromBackground", R::Nothing, {{&U::RunOvtOrTryScreen, Off}}, {}},
        {&E::UIOpenedFromOVT,
         "OpenedFromOVT",
         R::Error,
         {{&U::RunOvtOrTryScreen, Off}, {&U::ContentNotLoadedWindow, Off}},
         {{&U::RunOvtOrTryScreen, On}, {&U::LoadingScreen, Off}}},
        {&E::UIChangeObjectPosition,
         "ChangeObjectPosition",
         R::Nothing,
         {{&U::ObjectPlaceScreen, On}, {&U::MainScreen, Off}},
         {}},
        {&E::UIEditPosition, "EditPosition", R::Nothing, {{&U::MoveScreen, On}, {&U::BtnMenu, Off}}, {}},
        {&E::UIChangeScaleAndRotation,
         "ChangeScaleAndRotation",
         R::Nothing,
         {{&U::ScaleAndRotateScreen, On}, {&U::BtnMenu, Off}},
         {}},
        {&E::UISurfaceSearching,
         "SurfaceSearching",
         R::Nothing,
         {{&U::ScanScreen, On},
          {&U::ContentNotLoadedWindow, Off},
          {&U::LoadingScreen, Off},
          {&U::MainScreen, On},
          {&U::BtnMenu, Off},
          {&U::Menu, Off},
          {&U::RunOvtOrTryScreen, Off}},
         {}},
        {&E::UIObjectPlacing,
         "ObjectPlacing",
         R::Nothing,
         {{&U::ObjectPlaceScreen, On},
          {&U::ContentNotLoadedWindow, Off},
          {&U::ScanScreen, Off},
          {&U::MainScreen, On},
          {&U::BtnMenu, Off},
          {&U::Menu, Off}},
         {}},
        {&E::UIPresentation,
         "Presentation",
         R::Nothing,
         {{&U::MainScreen, On},
          {&U::BtnMenu, On},
          {&U::ScaleAndRotateScreen, Off},
          {&U::MoveScreen, Off},
          {&U::ScanScreen, Off},
          {&U::ObjectPlaceScreen, Off}},
         {}},
        {&E::UILoadingScreen,
         "ShowLoadingScreen",
         R::Nothing,
         {{&U::LoadingScreen, On},
          {&U::ContentNotLoadedWindow, Off},
          {&U::RunOvtOrTryScreen, Off},
          {&U::MainScreen, Off},
          {&U::ScaleAndRotateScreen, Off},
          {&U::MoveScreen, Off},
          {&U::ScanScreen, Off},
          {&U::ObjectPlaceScreen, Off}},
         {}},
    };
    return table;
}

void UIManager::Start() {
    // The references are scene data; a missing one is an authoring mistake worth saying once.
    for (const Reference& r : ScreenFields())
        if (!(this->*r.Field).Get())
            Platform::Log::Error("UIManager: " + std::string(r.Name) + " is not set on " + GameObject().Name());
    if (!TxtInfo.Get()) Platform::Log::Error("UIManager: TxtInfo is not set on " + GameObject().Name());
}

void UIManager::OnEnable() {
    // A second call while subscribed would add another callback for each row.
    if (!m_Subscriptions.empty()) return;
    Platform::Ref<UIManager> self = GetRef<UIManager>();
    // The callback may capture handler by reference because it names the row in the static table,
    // not a copy that ends with the loop.
    for (const Handler& handler : ScreenTable()) {
        // The weak handle keeps a late call from reaching a destroyed manager.
        m_Subscriptions.push_back(
            EventManager::Subscribe(*handler.Event, EventListener::Make(this, &handler, [self, &handler](EventParam p) {
                if (UIManager* m = self.Get()) m->Run(handler, p);
            })));
    }
}

// Destroying the subscriptions ends them, and the empty vector lets the next OnEnable subscribe
// again.
void UIManager::OnDisable() { m_Subscriptions.clear(); }

// Compares the text of the names, not their addresses, and stops at the first match. True means
// that a row was found, even if unset references left nothing to change.
bool UIManager::Handle(const std::string& eventName, EventParam param) {
    for (const Handler& handler : ScreenTable())
        if (*handler.Event == eventName) {
            Run(handler, param);
            return true;
        }
    return false;
}

void UIManager::Run(const Handler& handler, const EventParam& param) {
    // String rows return before the step loop, so steps listed in such a row would not run.
    if (handler.Payload == Handler::Reads::String) {
        if (Platform::Text* text = TxtInfo.Get()) text->SetText(param._string);
        return;
    }
    // The Error flag counts only in rows marked Error. For UIOpenedFromOVT, true shows
    // RunOvtOrTryScreen and hides LoadingScreen, while false hides RunOvtOrTryScreen and
    // ContentNotLoadedWindow.
    const auto& steps = handler.Payload == Handler::Reads::Error && param.Error ? handler.ErrorSteps : handler.Steps;
    // An unset screen is skipped and the remaining steps still apply.
    for (const Step& step : steps)
        if (Platform::SceneObject* screen = (this->*step.Target).Get()) screen->SetActive(step.Active);
}

void UIManager::Register(Platform::ComponentRegistry& registry) {
    auto type = registry.Register<UIManager>("UIManager");
    // Names come from the table that Start reports from, so an error message matches the field
    // name in the scene data.
    for (const Reference& r : ScreenFields()) type.Field(r.Name, r.Field);
    type.Field("TxtInfo", &UIManager::TxtInfo);
}

} // namespace Orvanto::AR
