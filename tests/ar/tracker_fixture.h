/*
 * Gives a tracker test a complete, freshly reset world and drives it by hand. The constructor
 * resets the process-wide platform state, publishes its own App through a static lookup, and only
 * then builds the scene and loads the package, so a tracker cloned afterwards finds its content in
 * place. From there a test clones a template, changes App.m_State, advances time with Frame or
 * Tap, and compares the names gathered in Events. Nothing moves between ticks except what the test
 * does itself. The destructor drains pending work before it withdraws App.
 */
#pragma once

// A small host for one tracker controller: a runtime with the input hooks, the event bus, a
// content handler holding an in-memory package, a stand-in application controller whose state
// the test sets, and the tracker template cloned from the packaged resource. Every application
// event the trackers raise is recorded in order.

#include "ar/components.h"
#include "content/asset_bundle_handler.h"
#include "core/app_state.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "platform/app/application.h"
#include "platform/app/device_journal.h"
#include "platform/app/frame_clock.h"
#include "platform/app/resources.h"
#include "platform/app/screen.h"
#include "platform/ar/environment.h"
#include "platform/async/run_until_complete.h"
#include "platform/bundle/package_builder.h"
#include "platform/input/input.h"
#include "platform/input/input_module.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene_file.h"
#include "tests/support/idle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace TrackerTest {

using namespace Orvanto::AR;

// Hands out one package built in memory, whatever path is asked for.
class MemoryImporter : public IAssetBundleImporter {
public:
    // The load in Host gets its package from ImportAssetBundleOnlyAsync, so a null template is
    // enough here.
    Platform::Task<std::shared_ptr<const Platform::Template>> ImportAssetBundleAsync(std::string, std::string) override {
        co_return nullptr;
    }
    // Builds a new package on each call. The node name "presentation" is what Host passes as the
    // asset name; "testpackage" is the name of the package itself.
    Platform::Task<std::shared_ptr<Platform::AssetBundle>> ImportAssetBundleOnlyAsync(std::string, std::string) override {
        const auto bytes = Platform::BuildPackage(nlohmann::json::parse(R"({
            "name": "testpackage",
            "meshes": [{"name": "box", "type": "box", "size": [0.2, 0.2, 0.2]}],
            "nodes": [{"name": "presentation", "mesh": "box"}]})"));
        co_return Platform::AssetBundle::LoadFromMemory(bytes);
    }
    // Finishes at once and leaves the package loaded.
    Platform::Task<void> UnloadAssetBundle(std::shared_ptr<Platform::AssetBundle>) override { co_return; }
};

// Stands in for GameManager: the state is the test's; the tracker counts as initialised from
// ArTrackerInitialized on, as the real controller does.
struct FakeApp : IApplicationController {
    AppState m_State = AppState::LoadingContent;
    bool m_Initialized = false;
    AppState State() const override { return m_State; }
    bool TrackerInitialized() const override { return m_Initialized; }
    // Returns a reference to the static pointer so that Host can set and clear it. It is null when
    // no Host is alive.
    static FakeApp*& Current() {
        static FakeApp* current = nullptr;
        return current;
    }
};

inline std::shared_ptr<const Platform::Ar::Environment> Environment(const nlohmann::json& json) {
    return std::make_shared<const Platform::Ar::Environment>(Platform::Ar::ParseEnvironment(json, "test environment"));
}

// Reads and parses the resource anew on each call. Parse problems are collected in a list, so the
// list has to be checked before the result is used; the exception carries the first one.
inline std::shared_ptr<const Platform::Template> PackagedTemplate(const std::string& path) {
    auto text = Platform::Resources::LoadText(path);
    if (!text) throw std::runtime_error("no resource " + path);
    std::vector<Platform::LoadError> errors;
    auto result = std::make_shared<Platform::Template>();
    result->Source = path;
    result->Root = ParseTemplateNode(nlohmann::json::parse(*text), path, errors);
    if (!errors.empty()) throw std::runtime_error("template " + path + ": " + errors.front().Message);
    return result;
}

class Host {
public:
    // Thirty frames make one second, so Frame(30) advances about 1 s.
    static constexpr float k_Frame = 1.0f / 30.0f;

    Host() {
        // The registry outlives a single Host, so the components are registered by the first Host
        // only.
        static bool registered = false;
        if (!registered) {
            auto& registry = Platform::ComponentRegistry::Instance();
            Orvanto::RegisterArComponents(registry);
            Platform::InputModule::RegisterComponents(registry);
            registered = true;
        }
        // These are shared by the whole process, and a previous test may have left time, touches
        // or journal entries behind.
        Platform::Application::Reset();
        Platform::FrameClock::Instance().Reset();
        Platform::Screen::Reset();
        Platform::Input::Reset();
        Platform::DeviceJournal::Instance().Clear();
        FakeApp::Current() = &App;
        // The lambda captures nothing and asks Current() at each call, so after the destructor it
        // yields null instead of a pointer to a dead App.
        IApplicationController::SetLookup([]() -> IApplicationController* { return FakeApp::Current(); });
        Platform::InputModule::Install(Runtime);

        Platform::Scene& scene = Runtime.ActiveScene();
        scene.CreateObject("EventManager").AddComponent<EventManager>();
        Handler = &scene.CreateObject("AssetBundleRoot").AddComponent<AssetBundleHandler>(std::make_unique<MemoryImporter>());
        // Runs to the end here, so the package is held before a test clones its tracker.
        Platform::RunUntilComplete(Handler->LoadAssetBundleAsync(Orvanto::XR::AssetBundleInfo("memory", "presentation", 1)));

        // The captured pointers refer to static strings of EventDefinition, so they stay valid
        // after this loop and its list are gone.
        for (const std::string* name : {&EventDefinition::ArTrackerInitialized, &EventDefinition::SurfaceFound,
                                        &EventDefinition::AssetBundlePlaced, &EventDefinition::NewTrackingPlaneAdded})
            EventManager::StartListening(*name, EventListener::Make(this, name, [this, name](EventParam) {
                if (*name == EventDefinition::ArTrackerInitialized) App.m_Initialized = true;
                // Cuts the six characters of "ArApp_" off the front, so Count is asked with the
                // bare event name.
                Events.push_back(name->substr(std::string("ArApp_").size()));
            }));
    }
    // Members are destroyed after this body, so work that finishes in RunUntilIdle still finds the
    // runtime and App alive.
    ~Host() {
        TestSupport::RunUntilIdle();
        FakeApp::Current() = nullptr;
        Platform::Application::Reset();
    }
    // The listeners hold this and Current() points at App, so a copy would still be wired to the
    // original.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    Platform::SceneObject& Clone(const std::string& templatePath) {
        return Runtime.ActiveScene().Instantiate(*PackagedTemplate(templatePath));
    }
    void Frame(int count = 1) {
        for (int i = 0; i < count; ++i) Runtime.Tick(k_Frame);
    }
    // A finger down in the next frame, and up again after it.
    void Tap(glm::vec2 screen) {
        // Down and up each get a tick of their own, so a tap takes two frames, about 0.067 s.
        Platform::Input::TouchDown(0, screen);
        Frame();
        Platform::Input::TouchUp(0);
        Frame();
    }
    int Count(const std::string& event) const { return static_cast<int>(std::count(Events.begin(), Events.end(), event)); }

    // Declared first and so destroyed last: the log capture covers the runtime's teardown, and App
    // outlives the runtime's components.
    Platform::ScopedLogCapture Log;
    FakeApp App;
    Platform::Runtime Runtime;
    // Not owned; the component belongs to the scene object it was added to.
    AssetBundleHandler* Handler = nullptr;
    std::vector<std::string> Events;
};

} // namespace TrackerTest
