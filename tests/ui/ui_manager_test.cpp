// The screen table as one table: for each event, which screens it shows, hides and leaves alone,
// from two starting states (all shown, all hidden), plus the edge cases that chain events.
#include "ui/ui_manager.h"

#include "core/event_definition.h"
#include "core/event_manager.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"
#include "platform/ui/text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace Orvanto::AR;
using E = EventDefinition;

// The order matters: it is the order of the characters in Visibility() and in the table rows
// below. Moving a name means rewriting the strings of the rows.
const char* const k_Screens[] = {"LoadingScreen",
                                 "RunOvtOrTryScreen",
                                 "DeviceNotSupportedWindow",
                                 "ContentNotLoadedWindow",
                                 "MainScreen",
                                 "ScaleAndRotateScreen",
                                 "MoveScreen",
                                 "ScanScreen",
                                 "ObjectPlaceScreen",
                                 "BtnMenu",
                                 "Menu"};

// Builds a scene with one object per screen and a UIManager wired to them, then drives it through
// EventManager alone, as the program's other parts would.
class ScreenManager : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::Scene& scene = m_Runtime.ActiveScene();
        // Has to exist before the manager is enabled, because the manager subscribes to it at that
        // moment.
        scene.CreateObject("EventManager").AddComponent<EventManager>();
        for (const char* name : k_Screens) m_Objects[name] = &scene.CreateObject(name);
        Info = &scene.CreateObject("TxtInfo").AddComponent<Platform::Text>();
        // A text that no event sends, so a test can tell an untouched label from an emptied one.
        Info->SetText("before");
        Platform::SceneObject& host = scene.CreateObject("UI");
        host.SetActive(false); // fields first, then OnEnable subscribes
        Manager = &host.AddComponent<UIManager>();
        UIManager& m = *Manager;
        m.LoadingScreen = m_Objects["LoadingScreen"]->GetRef();
        m.RunOvtOrTryScreen = m_Objects["RunOvtOrTryScreen"]->GetRef();
        m.DeviceNotSupportedWindow = m_Objects["DeviceNotSupportedWindow"]->GetRef();
        m.ContentNotLoadedWindow = m_Objects["ContentNotLoadedWindow"]->GetRef();
        m.MainScreen = m_Objects["MainScreen"]->GetRef();
        m.ScaleAndRotateScreen = m_Objects["ScaleAndRotateScreen"]->GetRef();
        m.MoveScreen = m_Objects["MoveScreen"]->GetRef();
        m.ScanScreen = m_Objects["ScanScreen"]->GetRef();
        m.ObjectPlaceScreen = m_Objects["ObjectPlaceScreen"]->GetRef();
        m.BtnMenu = m_Objects["BtnMenu"]->GetRef();
        m.Menu = m_Objects["Menu"]->GetRef();
        m.TxtInfo = Platform::RefTo(Info);
        // Enables the manager with its references filled in; from here on it receives events.
        host.SetActive(true);
    }

    // Changes the eleven screens but not the "UI" host, so the manager stays enabled and
    // subscribed.
    void SetAll(bool active) {
        for (auto& [name, o] : m_Objects) o->SetActive(active);
    }
    // "+" shown, "-" hidden, per screen in k_Screens order.
    std::string Visibility() const {
        std::string v;
        // Reads each object's own flag, which is what the manager switches.
        for (const char* name : k_Screens) v += m_Objects.at(name)->ActiveSelf() ? '+' : '-';
        return v;
    }
    // Fills in the error flag and leaves the rest of the payload at its defaults. Raising
    // ChangeInfoText this way therefore also empties the info text.
    void Raise(const std::string& event, bool error = false) {
        EventParam p;
        p.Error = error;
        EventManager::TriggerEvent(event, p);
    }

    Platform::Runtime m_Runtime;
    std::map<std::string, Platform::SceneObject*> m_Objects;
    UIManager* Manager = nullptr;
    Platform::Text* Info = nullptr;
};

// Two starting states are needed to tell three effects apart. A shown screen reads "+" in both
// strings, a hidden one "-" in both, and one left alone keeps its starting state: "+" in
// FromShown, "-" in FromHidden.
struct Row {
    const char* Name;
    const std::string* Event;
    bool Error;
    // Visibility after the event, from all shown and from all hidden. Order of k_Screens:
    // Loading, RunOvtOrTry, DeviceNotSupported, ContentNotLoaded, Main, ScaleAndRotate, Move,
    // Scan, ObjectPlace, BtnMenu, Menu.
    const char* FromShown;
    const char* FromHidden;
};

// SurfaceSearching as an example: "--+-+++++--" and "----+--+---" agree on "+" at the fifth and
// eighth places, so MainScreen and ScanScreen are shown. They agree on "-" at places 1, 2, 4, 10
// and 11, which are hidden. The other four differ and are left alone. UIOpenedFromOVT has two rows
// because its error flag selects a different set of screens.
TEST_F(ScreenManager, EachEventShowsHidesAndLeavesItsScreens) {
    const Row rows[] = {
        {"AssetBundleIsNull", &E::UIAssetBundleIsNull, false, "---+-----++", "---+-------"},
        {"DeviceNotSupported", &E::UIDeviceNotSupported, false, "--+------++", "--+--------"},
        {"LoadingScreen", &E::UILoadingScreen, false, "+-+------++", "+----------"},
        {"OpenedFromOVT error (ContentNotLoaded kept)", &E::UIOpenedFromOVT, true, "-++++++++++", "-+---------"},
        {"OpenedFromOVT success (Loading kept)", &E::UIOpenedFromOVT, false, "+-+-+++++++", "-----------"},
        {"OpenedFromBackground", &E::OpenedFromBackground, false, "+-+++++++++", "-----------"},
        {"ChangeObjectPosition", &E::UIChangeObjectPosition, false, "++++-++++++", "--------+--"},
        {"EditPosition", &E::UIEditPosition, false, "+++++++++-+", "------+----"},
        {"ChangeScaleAndRotation", &E::UIChangeScaleAndRotation, false, "+++++++++-+", "-----+-----"},
        {"SurfaceSearching", &E::UISurfaceSearching, false, "--+-+++++--", "----+--+---"},
        {"ObjectPlacing", &E::UIObjectPlacing, false, "+++-+++-+--", "----+---+--"},
        {"Presentation", &E::UIPresentation, false, "+++++----++", "----+----+-"},
        {"ChangeInfoText (no screen)", &E::ChangeInfoText, false, "+++++++++++", "-----------"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Every row sets its own starting state, so the rows don't depend on each other or on
        // their order.
        SetAll(true);
        Raise(*row.Event, row.Error);
        EXPECT_EQ(Visibility(), row.FromShown);
        SetAll(false);
        Raise(*row.Event, row.Error);
        EXPECT_EQ(Visibility(), row.FromHidden);
    }
}

TEST_F(ScreenManager, InfoTextTakesThePayloadStringAndAnEmptyOneEmptiesIt) {
    EventParam p;
    p._string = "orvantoexample - ver. 3";
    EventManager::TriggerEvent(E::ChangeInfoText, p);
    EXPECT_EQ(Info->GetText(), "orvantoexample - ver. 3");
    // A default payload carries an empty string, and the manager writes it as it is; it doesn't
    // treat it as "no change".
    EventManager::TriggerEvent(E::ChangeInfoText, EventParam{});
    EXPECT_EQ(Info->GetText(), "");
}

TEST_F(ScreenManager, EventChainsEndAsTheControllerExpects) {
    SetAll(false);
    // This shows the device window. UILoadingScreen then hides several screens, but that window
    // isn't one of them, so both end up visible.
    Raise(E::UIDeviceNotSupported);
    Raise(E::UILoadingScreen);
    EXPECT_TRUE(m_Objects["DeviceNotSupportedWindow"]->ActiveSelf()) << "loading leaves the device window";
    EXPECT_TRUE(m_Objects["LoadingScreen"]->ActiveSelf());

    // Presentation shows MainScreen and BtnMenu. Editing the position then shows MoveScreen and
    // hides BtnMenu, and the second Presentation reverses both. MainScreen stays up because
    // editing doesn't touch it.
    Raise(E::UIPresentation);
    Raise(E::UIEditPosition);
    Raise(E::UIPresentation);
    EXPECT_FALSE(m_Objects["MoveScreen"]->ActiveSelf());
    EXPECT_TRUE(m_Objects["BtnMenu"]->ActiveSelf());
    EXPECT_TRUE(m_Objects["MainScreen"]->ActiveSelf());
}

TEST_F(ScreenManager, ADisabledManagerReceivesNothingAndSubscribesAgainWhenEnabled) {
    SetAll(false);
    // Disabling the component must take back its subscriptions; the host object stays active.
    Manager->SetEnabled(false);
    {
        Platform::ScopedLogCapture log; // every name now has no receiver
        // Goes through the manager's own table, so an event added there later is covered too. The
        // error flag is set for all of them, but just UIOpenedFromOVT has a separate error row
        // above.
        for (const auto& handler : UIManager::ScreenTable()) Raise(*handler.Event, true);
        EXPECT_TRUE(log.Contains("Event ArApp_LoadingScreen has no receiver! Missing StartListening maybe?"));
    }
    EXPECT_EQ(Visibility(), "-----------");
    // ChangeInfoText was among the raised events and would have emptied this text if it had
    // arrived.
    EXPECT_EQ(Info->GetText(), "before");
    Manager->SetEnabled(true);
    // Enabling an enabled component must change nothing. A second subscription would raise the
    // count below to 2 and run the handler twice for one event.
    Manager->SetEnabled(true); // no second subscription
    EXPECT_EQ(EventManager::instance()->ListenerCount(E::UILoadingScreen), 1u);
    // Shows that the new subscription really works, beyond being counted.
    Raise(E::UILoadingScreen);
    EXPECT_TRUE(m_Objects["LoadingScreen"]->ActiveSelf());
}

TEST_F(ScreenManager, SubscribesTheTwelveEventsInTheirOrder) {
    // Pointers rather than texts, so the table has to refer to the EventDefinition constants
    // themselves; an equal string stored elsewhere doesn't match.
    const std::string* expected[] = {&E::UIAssetBundleIsNull,  &E::UIDeviceNotSupported,     &E::ChangeInfoText,
                                     &E::OpenedFromBackground, &E::UIOpenedFromOVT,          &E::UIChangeObjectPosition,
                                     &E::UIEditPosition,       &E::UIChangeScaleAndRotation, &E::UISurfaceSearching,
                                     &E::UIObjectPlacing,      &E::UIPresentation,           &E::UILoadingScreen};
    const auto& table = UIManager::ScreenTable();
    // Fatal on purpose: with a longer table the loop would read past the end of `expected`.
    ASSERT_EQ(table.size(), 12u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].Event, expected[i]) << i;
        // One listener each, so no event is left out at SetUp and none is subscribed twice.
        EXPECT_EQ(EventManager::instance()->ListenerCount(*expected[i]), 1u) << *expected[i];
    }
}

} // namespace
