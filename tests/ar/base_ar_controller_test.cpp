/*
 * Checks how BaseArController turns the application state and touches into calls on its virtual
 * methods, using a subclass that logs those calls as strings. The fixture supplies a fake
 * application controller through a static lookup, runs one frame to start the tracker and discards
 * what that frame logged. Tests then change the state or the input, tick the runtime and compare
 * the log. Lookup and input are static, so the fixture resets both when it ends.
 */
#include "ar/base_ar_controller.h"

#include "content/asset_bundle_handler.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "platform/input/input.h"
#include "platform/input/input_module.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Orvanto::AR;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Stands for the application controller: a state the test sets.
struct FakeController : IApplicationController {
    AppState Current = AppState::Initializing;
    AppState State() const override { return Current; }
    bool TrackerInitialized() const override { return false; }
};
// A global because the lookup lambda captures nothing and the case table below is built without
// access to a fixture.
FakeController* g_Controller = nullptr;

// The overrides log without calling the base versions. All of them write to one list, so the order
// between different methods can be checked as well.
class Recorder : public BaseArController {
public:
    std::vector<std::string> Calls;
    void SurfaceSearchingCycle() override { Calls.emplace_back("search"); }
    void AugmentedImagePlacingCycle() override { Calls.emplace_back("images"); }
    void ObjectPlacingCycle(const Platform::Touch& touch) override { Calls.push_back("place " + std::to_string(touch.FingerId)); }
    void SetDetectedPlaneVisualizersVisibility(bool visible) override {
        Calls.push_back(std::string("planes ") + (visible ? "true" : "false"));
    }
    void SetPointCloudVisibility(bool visible) override {
        Calls.push_back(std::string("points ") + (visible ? "true" : "false"));
    }
};

class TrackerBaseTest : public ::testing::Test {
protected:
    // The event manager, the handler and the lookup are in place before the first frame, because
    // the tracker finds its handler when it starts.
    TrackerBaseTest() {
        Platform::Input::Reset();
        Platform::InputModule::Install(m_Runtime);
        auto& scene = m_Runtime.ActiveScene();
        scene.CreateObject("EventManager").AddComponent<EventManager>();
        m_Handler = &scene.CreateObject("AssetBundleRoot").AddComponent<AssetBundleHandler>();
        m_Tracker = &scene.CreateObject("Tracker").AddComponent<Recorder>();
        g_Controller = &m_Controller;
        IApplicationController::SetLookup([]() -> IApplicationController* { return g_Controller; });
        Frame(); // Start
        m_Tracker->Calls.clear();
    }
    // The lookup is removed first: m_Controller is declared after m_Runtime and so is destroyed
    // before it, and the tracker must not reach a dead controller. Resetting the input keeps held
    // touches out of the next test.
    ~TrackerBaseTest() override {
        IApplicationController::SetLookup(nullptr);
        Platform::Input::Reset();
    }
    void Frame() { m_Runtime.Tick(1.0f / 30.0f); }

    Platform::ScopedLogCapture m_Log;
    Platform::Runtime m_Runtime;
    FakeController m_Controller;
    AssetBundleHandler* m_Handler = nullptr;
    Recorder* m_Tracker = nullptr;
};

// Per frame: what the host does before the frame, then the calls the frame made.
struct CycleCase {
    // Frames[i] runs just before tick i, and Calls[i] is the exact log expected from that tick, so
    // both lists must have the same length.
    std::string Name;
    AppState State;
    std::vector<std::function<void()>> Frames;
    std::vector<std::vector<std::string>> Calls;
};

using Platform::Input;
std::function<void()> Down(int finger) {
    return [finger] { Input::TouchDown(finger, {100.0f + finger, 200.0f}); };
}
std::function<void()> Up(int finger) {
    return [finger] { Input::TouchUp(finger); };
}
std::function<void()> Nothing() {
    return [] {};
}

// In the first case finger 0 goes down, stays for two frames, lifts and goes down again. "place 0"
// is therefore expected in frames 0 and 4, while the image cycle runs in all five. The lambdas
// read g_Controller when they are run, by which time the fixture has set it.
std::vector<CycleCase> CycleCases() {
    return {
        {"PlacingPlacesOncePerTouchDown",
         AppState::ObjectPlacing,
         {Down(0), Nothing(), Nothing(), Up(0), Down(0)},
         {{"images", "place 0"}, {"images"}, {"images"}, {"images"}, {"images", "place 0"}}},
        {"TwoFingersDownTogetherPlaceOnceWithTouchZero",
         AppState::ObjectPlacing,
         {[] {
             // Both touches begin within the same frame, yet a single placement is expected, for
             // finger 0.
             Input::TouchDown(0, {10.0f, 10.0f});
             Input::TouchDown(1, {20.0f, 20.0f});
         }},
         {{"images", "place 0"}}},
        {"PlacingWithoutTouchesStillLooksForImages", AppState::ObjectPlacing, {Nothing(), Nothing()}, {{"images"}, {"images"}}},
        {"SearchingIgnoresTouches", AppState::SurfaceSearching, {Down(0), Nothing()}, {{"search"}, {"search"}}},
        {"OtherStatesRunNoCycle",
         AppState::Presentation,
         {Down(0), [] { g_Controller->Current = AppState::PresentationEditing; },
          [] { g_Controller->Current = AppState::LoadingContent; }, [] { g_Controller->Current = AppState::Initializing; }},
         {{}, {}, {}, {}}},
    };
}

class TrackerCycle : public TrackerBaseTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(TrackerCycle, CallsPerFrame) {
    m_Controller.Current = GetParam().State;
    ASSERT_EQ(GetParam().Frames.size(), GetParam().Calls.size());
    for (std::size_t i = 0; i < GetParam().Frames.size(); ++i) {
        GetParam().Frames[i]();
        Frame();
        EXPECT_THAT(m_Tracker->Calls, ElementsAreArray(GetParam().Calls[i])) << "frame " << i;
        // Emptied after each frame, so that a call made in one frame cannot satisfy the
        // expectation of the next.
        m_Tracker->Calls.clear();
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TrackerCycle, ::testing::ValuesIn(CycleCases()),
                         [](const auto& info) { return info.param.Name; });

TEST_F(TrackerBaseTest, WithoutAControllerTheCycleDoesNothing) {
    IApplicationController::SetLookup(nullptr);
    Frame();
    EXPECT_TRUE(m_Tracker->Calls.empty());
    // Initializing is the fallback when no controller can be found.
    EXPECT_EQ(m_Tracker->GetCurrentAppState(), AppState::Initializing);
}

TEST_F(TrackerBaseTest, VisualsSwitchOnlyOnATransition) {
    // The visuals start switched on, so the first hide takes effect and the second is dropped; the
    // two show calls behave the same way. Four calls thus give two transitions, each switching
    // planes before points.
    m_Tracker->HideTrackerPlanes();
    m_Tracker->HideTrackerPlanes();
    m_Tracker->ShowTrackerPlanes();
    m_Tracker->ShowTrackerPlanes();
    EXPECT_THAT(m_Tracker->Calls, ElementsAre("planes false", "points false", "planes true", "points true"));
}

TEST_F(TrackerBaseTest, ANewPlaneIsHiddenOnlyWhileTheVisualsAreOff) {
    EventManager::TriggerEvent(EventDefinition::NewTrackingPlaneAdded, {});
    EXPECT_TRUE(m_Tracker->Calls.empty());
    m_Tracker->HideTrackerPlanes();
    // Discards the calls made by hiding, so that what follows comes from the event alone.
    m_Tracker->Calls.clear();
    EventManager::TriggerEvent(EventDefinition::NewTrackingPlaneAdded, {});
    // The handler hides the planes again but leaves the points as they are, since just a plane was
    // added.
    EXPECT_THAT(m_Tracker->Calls, ElementsAre("planes false"));

    // Disabled, it no longer listens.
    m_Tracker->SetEnabled(false);
    m_Tracker->Calls.clear();
    EventManager::TriggerEvent(EventDefinition::NewTrackingPlaneAdded, {});
    EXPECT_TRUE(m_Tracker->Calls.empty());
}

TEST_F(TrackerBaseTest, TheBaseLightingSwitchOnlyStoresTheFlagAndStartFindsTheHandler) {
    EXPECT_TRUE(m_Tracker->LightSimulationIsOn());
    // The base class starts no other work on this switch, so the log stays empty.
    m_Tracker->ToggleLightingSimulation(false);
    EXPECT_FALSE(m_Tracker->LightSimulationIsOn());
    EXPECT_TRUE(m_Tracker->Calls.empty());
    EXPECT_EQ(m_Tracker->AssetBundleHandler.Get(), m_Handler);
    m_Controller.Current = AppState::ObjectPlacing;
    EXPECT_EQ(m_Tracker->GetCurrentAppState(), AppState::ObjectPlacing);
}

} // namespace
