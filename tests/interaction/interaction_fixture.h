#pragma once

// A runtime whose registry knows the interaction components (and the platform parts they work
// with), a "Mark" component whose Note(text) operation writes into a shared transcript, and a
// recorder on the interaction bus. Scenes are written in the scene-file schema, as an author
// writes them.

#include "interaction/components.h"
#include "interaction/i_event_thrower.h"
#include "interaction/xr_event_manager.h"
#include "platform/input/input_module.h"
#include "platform/log/log.h"
#include "platform/render/render_module.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene_file.h"
#include "platform/ui/ui_module.h"
#include "tests/support/idle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Orvanto::Testing {

inline std::vector<std::string>& Transcript() {
    static std::vector<std::string> transcript;
    return transcript;
}

class Mark : public Platform::Component {
public:
    void Note(const std::string& text) { Transcript().push_back(text); }
};

// Every event on the bus, as "<id> layer=<n> bool=<b> from=<sender object or ->".
struct BusRecorder {
    std::vector<std::string> events;
    std::vector<const XR::EventSystem::XrEventArgs*> args;
    void Handle(XR::EventSystem::IEventThrower* sender, const XR::EventSystem::XrEventArgs& a) {
        events.push_back(a.EventID() + " layer=" + std::to_string(a.LayerID()) + " bool=" + (a.Bool() ? "1" : "0") +
                         " from=" + (sender ? sender->SceneObject().Name() : std::string("-")));
        args.push_back(&a);
    }
    XR::EventSystem::XrEventDel Del() { return XR::EventSystem::XrEventDel::Bind<&BusRecorder::Handle>(*this); }
};

class InteractionTest : public ::testing::Test {
public:
    InteractionTest() {
        Platform::InputModule::RegisterComponents(m_Registry);
        Platform::RenderModule::RegisterComponents(m_Registry);
        Platform::UiModule::RegisterComponents(m_Registry);
        RegisterInteractionComponents(m_Registry);
        m_Registry.Register<Mark>("Mark").Operation("Note", &Mark::Note);
        m_Runtime = std::make_unique<Platform::Runtime>(&m_Registry);
        Platform::InputModule::Install(*m_Runtime);
        Platform::RenderModule::Install(*m_Runtime);
        Transcript().clear();
        XR::EventSystem::XrEventManager::OnXrEventThrowed().Subscribe(m_Bus.Del());
    }
    ~InteractionTest() override {
        TestSupport::RunUntilIdle();
        XR::EventSystem::XrEventManager::OnXrEventThrowed().Unsubscribe(m_Bus.Del());
        m_Runtime.reset();
        // Every component unsubscribes as it goes: the process-wide list is empty again.
        EXPECT_EQ(XR::EventSystem::XrEventManager::OnXrEventThrowed().Count(), 0u);
    }

    Platform::Scene& GetScene() { return m_Runtime->ActiveScene(); }
    Platform::Runtime& GetRuntime() { return *m_Runtime; }

    // Loads root nodes given in the scene-file schema; a load error fails the test.
    void Load(const nlohmann::json& roots) {
        std::vector<Platform::LoadError> errors;
        auto nodes = Platform::ParseSceneText(roots.dump(), "test.scene.json", errors);
        auto more = GetScene().LoadNodes(nodes, "test.scene.json");
        errors.insert(errors.end(), more.begin(), more.end());
        for (const auto& e : errors) ADD_FAILURE() << "load error: " << e.ToString();
    }

    Platform::SceneObject& Object(const std::string& path) {
        Platform::SceneObject* o = GetScene().Find(path);
        if (!o) throw std::runtime_error("no active object " + path);
        return *o;
    }

    template <class T>
    T& Get(const std::string& path) {
        T* c = Object(path).GetComponent<T>();
        if (!c) throw std::runtime_error("no such component on " + path);
        return *c;
    }

    void Frame() { m_Runtime->Tick(1.0f / 60.0f); }

    Platform::ComponentRegistry m_Registry;
    std::unique_ptr<Platform::Runtime> m_Runtime;
    BusRecorder m_Bus;
    Platform::ScopedLogCapture m_Log;
};

// A Mark call as a CallbackList entry, on the node at `target` ("" is the node itself in a
// template, a root's name in a scene).
inline nlohmann::json Note(const std::string& target, const std::string& text) {
    return {{"target", target}, {"component", "Mark"}, {"operation", "Note"}, {"argument", text}};
}

} // namespace Orvanto::Testing
