/*
 * Builds a running viewer for the controller tests and records what it does as lines of text. The
 * Viewer constructor sets up the device, the clock and the scene, but the controller starts only
 * in the first frame, so a test can still place files or change fields before that. Frame and
 * FramesUntil drive time, and Step feeds in one named input. Events and chosen log messages arrive
 * through listeners and pass through Record, which first collects the pending tracker calls; that
 * is what keeps the transcript in order. Device, clock, input and log are shared by the whole
 * process, so viewers must live one after another.
 */
#pragma once

// The main scene's spine built in code, on a simulated device in a fresh temporary folder, with a
// transcript of what the controller shows the rest of the viewer: the events it raises (payload
// in short form), the tracker's visual and reset calls, and the controller's own log messages, all
// in the order they happened.

#include "ar/test_ar_controller.h"
#include "content/asset_bundle_handler.h"
#include "controller/components.h"
#include "controller/game_manager.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "editing/components.h"
#include "platform/app/application.h"
#include "platform/app/wall_clock.h"
#include "platform/async/main_thread_queue.h"
#include "platform/input/input.h"
#include "platform/input/input_module.h"
#include "platform/log/log.h"
#include "platform/render/render_module.h"
#include "platform/render/render_settings.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "tests/support/idle.h"
#include "tests/support/simulated_device.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ViewerTest {

using namespace Orvanto::AR;

using TempFolder = TestSupport::TempFolder;

inline void RegisterOnce() {
    // Many viewers are built in one process, but the component registry outlives them all, so the
    // types are registered only the first time.
    static bool done = false;
    if (done) return;
    Orvanto::RegisterControllerComponents(Platform::ComponentRegistry::Instance());
    Orvanto::RegisterEditingComponents(Platform::ComponentRegistry::Instance());
    Platform::InputModule::RegisterComponents(Platform::ComponentRegistry::Instance());
    Platform::RenderModule::RegisterComponents(Platform::ComponentRegistry::Instance());
    done = true;
}

// The events the controller and the content handler raise towards the screens: all but the four
// that the transcripts raise themselves as steps.
inline const std::vector<const std::string*>& ShownEvents() {
    // Built on the first call and then reused. The four exclusions compare addresses, not text, so
    // the entries of All() must point to the EventDefinition strings themselves.
    static const std::vector<const std::string*> names = [] {
        std::vector<const std::string*> shown;
        for (const std::string* name : EventDefinition::All())
            if (name != &EventDefinition::ArTrackerInitialized && name != &EventDefinition::AssetBundleLoaded &&
                name != &EventDefinition::SurfaceFound && name != &EventDefinition::AssetBundlePlaced)
                shown.push_back(name);
        return shown;
    }();
    return names;
}

// Tests fill this with designated initialisers, which C++ requires in the order of declaration.
// Moving a field breaks those that name several.
struct ViewerOptions {
    Platform::RuntimePlatform Platform = Platform::RuntimePlatform::WindowsEditor;
    bool Testing = false;
    // Frame counts of the test tracker; -1: only when the test raises the event itself.
    int InitializeAfterFrames = -1;
    int SurfaceAfterFrames = -1;
};

class Viewer {
public:
    explicit Viewer(ViewerOptions options = {}) {
        RegisterOnce();
        // Comes before any scene object is created, so that paths and platform are settled by the
        // time a component asks for them.
        TestSupport::ConfigureSimulatedDevice(options.Platform, m_Folder.File("device"));
        Platform::RenderSettings::Reset();
        Platform::Input::Reset();
        // A fixed time lets tests compare recorded times for equality. A test may fix another time
        // later; the destructor releases the clock.
        Platform::WallClock::Fix({Platform::WallClock::TicksFromUtc(2020, 1, 1, 11), 60});

        Platform::InputModule::Install(m_Runtime);
        Platform::RenderModule::Install(m_Runtime);
        Platform::Scene& scene = m_Runtime.ActiveScene();
        scene.CreateObject("EventManager").AddComponent<EventManager>();
        Camera = &scene.CreateObject("Main Camera");
        Handler = &scene.CreateObject("AssetBundleRoot").AddComponent<AssetBundleHandler>();
        Controller = &scene.CreateObject("GameManager").AddComponent<GameManager>();
        // These fields are set after AddComponent but before the first frame, in which the
        // controller's Start runs and can use them.
        Controller->MainCamera = Camera->GetRef();
        Controller->Testing = options.Testing;
        auto tracker = std::make_shared<Platform::Template>();
        tracker->Source = "test tracker";
        tracker->Root.Name = "TestTracker";
        tracker->Root.Components = nlohmann::json::array({{{"type", "TestArController"},
                                                           {"InitializeAfterFrames", options.InitializeAfterFrames},
                                                           {"SurfaceAfterFrames", options.SurfaceAfterFrames}}});
        // Both platforms get the same test tracker, so its behaviour does not depend on which
        // template the controller picks.
        Controller->ArCorePrefab = tracker;
        Controller->ArKitPrefab = tracker;

        // The lambda keeps the pointer to the name, which stays valid because the list in
        // ShownEvents is static.
        for (const std::string* name : ShownEvents())
            EventManager::StartListening(
                *name, EventListener::Make(this, name, [this, name](EventParam p) { Record(Describe(*name, p)); }));
        m_LogListener = Platform::Log::AddMessageListener([this](const Platform::LogMessage& m) {
            for (const char* prefix :
                 {"<color=yellow>Can't edit", "Not opened from OVT App", "<color=yellow>Opened from", "OnApplicationFocus(true)",
                  "Path to file is empty", "<color=red>Reading the info file", "Loading asset bundle from path"})
                if (m.Text.rfind(prefix, 0) == 0) Record("log " + m.Text);
        });
    }
    ~Viewer() {
        // Lets outstanding work finish while the scene and the listeners still exist.
        TestSupport::RunUntilIdle();
        if (::testing::Test::HasFailure()) {
            std::string all;
            for (const std::string& line : Log.Lines()) all += "  " + line + "\n";
            ADD_FAILURE() << "log of the failed run:\n" << all;
        }
        // The listener captures this viewer, so it must be gone before the members it writes to
        // are destroyed.
        Platform::Log::RemoveMessageListener(m_LogListener);
        Platform::WallClock::Unfix();
        Platform::Application::Reset();
    }

    static std::string Describe(const std::string& name, const EventParam& p) {
        // Cuts off the length of "ArApp_", six characters, without checking the text, so event
        // names are taken to begin with it. An AssetBundleLoaded event with an error would read
        // "AssetBundleLoaded Error".
        std::string text = name.substr(std::string("ArApp_").size());
        if (p.Error) text += " Error";
        if (p._bool) text += " bool";
        if (name == EventDefinition::ChangeInfoText) text += " '" + p._string + "'";
        return text;
    }

    // Gives null before the controller has a tracker, and also when the tracker is of another
    // type.
    TestArController* Tracker() const { return dynamic_cast<TestArController*>(Controller->ArController()); }

    void Frame(int count = 1) {
        for (int i = 0; i < count; ++i) m_Runtime.Tick(1.0f / 30.0f);
    }
    // Frames until `done` holds (with main-thread work in between), at most a few seconds.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Platform::MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(2));
            // Checked again after the main-thread work, so that no further frame runs once the
            // condition holds. An extra frame could move the state past the one the test waits
            // for.
            if (done()) break;
            Frame();
        }
        return true;
    }
    // Starts the controller (its Start runs in the first frame) and waits for its hand-over load.
    void Start() {
        Frame();
        ASSERT_TRUE(FramesUntil([this] { return !Controller->AssetBundleIsLoading(); }));
    }

    // Inputs of the transcript tables.
    void Step(const std::string& step) {
        // Recorded first, so that everything the step causes stands below its "> " line.
        Record("> " + step);
        auto raise = [](const std::string& name, EventParam p = {}) { EventManager::TriggerEvent(name, p); };
        if (step == "tracker")
            raise(EventDefinition::ArTrackerInitialized);
        else if (step == "loaded")
            raise(EventDefinition::AssetBundleLoaded);
        else if (step == "loadFailed")
            raise(EventDefinition::AssetBundleLoaded, EventParam{.Error = true});
        else if (step == "surface")
            raise(EventDefinition::SurfaceFound);
        else if (step == "placed")
            raise(EventDefinition::AssetBundlePlaced);
        else if (step == "ResetTracker")
            Controller->ResetTracker();
        else if (step == "ChangeObjectPosition")
            Controller->ChangeObjectPosition();
        else if (step == "EditPosition(true)")
            Controller->EditPosition(true);
        else if (step == "EditPosition(false)")
            Controller->EditPosition(false);
        else if (step == "EditScaleAndRotation(true)")
            Controller->EditScaleAndRotation(true);
        else if (step == "EditScaleAndRotation(false)")
            Controller->EditScaleAndRotation(false);
        else if (step == "focus")
            m_Runtime.BroadcastFocus(true);
        else if (step == "focusLost")
            m_Runtime.BroadcastFocus(false);
        else
            ADD_FAILURE() << "unknown step " << step;
        FlushTracker();
    }

    void Record(std::string line) {
        // Tracker calls made before this line was reported go in ahead of it. Flushing afterwards
        // would show them as if the event had caused them.
        FlushTracker();
        Transcript.push_back(std::move(line));
    }
    void FlushTracker() {
        TestArController* tracker = Tracker();
        if (!tracker) return;
        for (const std::string& call : tracker->Calls())
            if (call.rfind("Set", 0) == 0 || call.rfind("Reset", 0) == 0 || call.rfind("Toggle", 0) == 0)
                Transcript.push_back("tracker " + call);
        // Clears the whole list, including calls the filter left out, so that none is looked at
        // twice.
        tracker->ClearCalls();
    }

    Platform::ScopedLogCapture Log;
    TempFolder m_Folder;
    // Members are destroyed in reverse order: the runtime with its scene goes before the temporary
    // folder and the log capture, both of which it may still use. The raw pointers below refer to
    // objects in this scene.
    Platform::Runtime m_Runtime;
    Platform::SceneObject* Camera = nullptr;
    AssetBundleHandler* Handler = nullptr;
    GameManager* Controller = nullptr;
    std::vector<std::string> Transcript;

private:
    Platform::LogListenerId m_LogListener = 0;
};

} // namespace ViewerTest
