#include "platform/scene/runtime.h"

#include "platform/app/application.h"
#include "platform/app/frame_clock.h"
#include "platform/app/resources.h"
#include "platform/async/main_thread_queue.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/scope_count.h"
#include "platform/thread/main_thread.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <filesystem>

namespace Platform {

namespace {

// Live runtimes, oldest first; the newest is the current one.
std::vector<Runtime*>& Live() {
    static std::vector<Runtime*> live;
    return live;
}

template <class F>
void GuardedHook(const char* what, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Write(LogLevel::Error, fmt::format("{} failed: {}", what, e.what()),
                   ExceptionTrace(std::current_exception(), fmt::format("Runtime: {}", what)));
    } catch (...) {
        Log::Write(LogLevel::Error, fmt::format("{} failed with an unknown exception", what),
                   ExceptionTrace(std::current_exception(), fmt::format("Runtime: {}", what)));
    }
}

} // namespace

Runtime& Runtime::Instance() {
    if (!Live().empty()) return *Live().back();
    static Runtime fallback; // registers itself in its constructor
    return fallback;
}

Runtime::Runtime(const ComponentRegistry* registry)
    : m_Registry(registry ? registry : &ComponentRegistry::Instance()), m_Scene(std::make_unique<Scene>("", m_Registry)) {
    Live().push_back(this);
}

Runtime::~Runtime() {
    // OnDestroy code may still ask for the active scene: give it an empty one meanwhile.
    std::unique_ptr<Scene> old = std::move(m_Scene);
    m_Scene = std::make_unique<Scene>("", m_Registry);
    old.reset();
    std::erase(Live(), this);
}

Runtime::HookId Runtime::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    HookId id = m_NextHook++;
    m_Hooks.push_back({id, phase, std::move(hook)});
    return id;
}

void Runtime::RemoveFrameHook(HookId id) {
    if (m_HookWalks == 0) {
        std::erase_if(m_Hooks, [id](const Hook& h) { return h.Id == id; });
        return;
    }
    for (Hook& h : m_Hooks)
        if (h.Id == id && !h.Removed) {
            h.Removed = true;
            m_HooksRemoved = true;
        }
}

void Runtime::RunHooks(FramePhase phase) {
    // Hooks added meanwhile wait for the next phase of their kind; hooks removed meanwhile are
    // not called.
    {
        ScopeCount walking(m_HookWalks);
        const std::size_t count = m_Hooks.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Hook& h = m_Hooks[i];
            if (h.Phase == phase && !h.Removed) GuardedHook("Frame hook", h.Fn);
        }
    }
    if (m_HookWalks == 0 && m_HooksRemoved) {
        std::erase_if(m_Hooks, [](const Hook& h) { return h.Removed; });
        m_HooksRemoved = false;
    }
}

void Runtime::Tick(float dt) {
    if (m_InFrame || m_Busy > 0) {
        Log::Error("Runtime::Tick was called during a frame; the call is ignored.");
        return;
    }
    if (!MainThread::IsCurrent()) {
        Log::Error("Runtime::Tick was called off the main thread; the call is ignored.");
        return;
    }
    {
        ScopeFlag frame(m_InFrame);
        FrameClock::Instance().Advance(dt);
        // Another app came to the front during the last frame (a URL opened on iOS).
        if (Application::TakeFocusLoss()) {
            Application::NoteFocus(false);
            m_Scene->BroadcastFocus(false);
        }
        m_Scene->RunPendingStarts();
        RunHooks(FramePhase::Input);
        m_Scene->RunUpdates();
        RunHooks(FramePhase::AfterUpdate);
        MainThreadQueue::Instance().Drain();
        RunDueInvokes();
        m_Scene->RunPendingStarts(); // components made since the first step, before any trigger
        RunHooks(FramePhase::Triggers);
        RunHooks(FramePhase::Gui);
        m_Scene->RunGui();
        RunHooks(FramePhase::EndOfFrame);
        m_Scene->FlushDestroyed();
    }
    RunRequestedLoad();
}

void Runtime::RunRequestedLoad() {
    // A scene whose loading asks for another load (from Awake, say) is followed by that one; the
    // bound only stops two scenes that keep loading each other.
    if (m_InFrame || m_Busy > 0) return;
    for (int round = 0; m_RequestedLoad; ++round) {
        int index = *m_RequestedLoad;
        m_RequestedLoad.reset();
        if (round == 16) {
            Log::Error(fmt::format("Scene loads keep asking for other loads; the load of build index {} is dropped.", index));
            return;
        }
        LoadNow(index);
    }
}

Runtime::InvokeId Runtime::Invoke(float seconds, std::function<void()> fn) {
    InvokeId id = m_NextInvoke++;
    m_Delayed.push_back({id, FrameClock::Instance().Time() + std::max(0.0f, seconds), std::move(fn), false, {}});
    return id;
}

Runtime::InvokeId Runtime::Invoke(float seconds, std::function<void()> fn, Ref<SceneEntity> owner) {
    InvokeId id = m_NextInvoke++;
    m_Delayed.push_back({id, FrameClock::Instance().Time() + std::max(0.0f, seconds), std::move(fn), true, std::move(owner)});
    return id;
}

void Runtime::CancelInvoke(InvokeId id) {
    std::erase_if(m_Delayed, [id](const Delayed& d) { return d.Id == id; });
}

void Runtime::RunDueInvokes() {
    const double now = FrameClock::Instance().Time();
    std::vector<Delayed> due;
    for (auto it = m_Delayed.begin(); it != m_Delayed.end();) {
        if (it->Due <= now) {
            due.push_back(std::move(*it));
            it = m_Delayed.erase(it);
        } else {
            ++it;
        }
    }
    // Due order; calls due at the same time in the order they were made.
    std::stable_sort(due.begin(), due.end(), [](const Delayed& a, const Delayed& b) { return a.Due < b.Due; });
    for (const Delayed& d : due) {
        if (d.HasOwner && !d.Owner) continue;
        GuardedHook("Delayed call", d.Fn);
    }
}

void Runtime::SetSceneList(std::vector<SceneSource> scenes) { m_Scenes = std::move(scenes); }

void Runtime::SetSceneList(const std::vector<std::string>& files) {
    std::vector<SceneSource> scenes;
    for (const std::string& f : files) {
        std::string name = f.substr(f.find_last_of('/') + 1);
        if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
        scenes.push_back({name, f, {}});
    }
    SetSceneList(std::move(scenes));
}

std::vector<LoadError> Runtime::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        Log::Error(
            fmt::format("Scene with build index {} cannot be loaded: the scene list has {} scenes.", buildIndex, SceneCount()));
        return {};
    }
    // The scene may not be replaced under a walk that is running over it.
    if (m_InFrame || m_Busy > 0) {
        m_RequestedLoad = buildIndex;
        return {};
    }
    std::vector<LoadError> errors = LoadNow(buildIndex);
    RunRequestedLoad(); // a load asked for by the new scene's Awake
    return errors;
}

std::vector<LoadError> Runtime::ReloadScene() { return LoadScene(ActiveSceneBuildIndex()); }

std::vector<LoadError> Runtime::LoadNow(int buildIndex) {
    ScopeCount busy(m_Busy);
    const SceneSource& source = m_Scenes[static_cast<std::size_t>(buildIndex)];
    // The old scene is destroyed while the new, still empty one is already active, so that
    // OnDestroy code asking for the active scene finds a live one and no object of the old.
    std::unique_ptr<Scene> old = std::move(m_Scene);
    m_Scene = std::make_unique<Scene>(source.Name, m_Registry);
    m_Scene->SetBuildIndex(buildIndex);
    // Roots marked DontDestroyOnLoad go over first, so that neither the old scene's OnDestroy
    // code nor the new scene's Awake misses them (a singleton's duplicate in the new scene finds
    // the kept instance and destroys itself).
    for (SceneObject* root : old->DontDestroyOnLoadRoots()) old->MoveRootTo(*root, *m_Scene);
    old.reset();
    FrameClock::Instance().ResetLevelTime();
    std::vector<LoadError> errors;
    if (!source.File.empty()) {
        std::filesystem::path file(source.File);
        if (file.is_relative()) file = std::filesystem::path(Resources::RootFolder()) / file;
        std::vector<TemplateNode> nodes = LoadSceneFile(file.string(), errors);
        for (const LoadError& e : errors) Log::Error(e.ToString());
        std::vector<LoadError> more = m_Scene->LoadNodes(nodes, file.string());
        errors.insert(errors.end(), more.begin(), more.end());
    }
    if (source.Setup) GuardedHook("Scene setup", [&] { source.Setup(*m_Scene); });
    m_LastLoadErrors = errors;
    return errors;
}

void Runtime::BroadcastFocus(bool hasFocus) {
    Application::NoteFocus(hasFocus);
    {
        ScopeCount busy(m_Busy);
        m_Scene->BroadcastFocus(hasFocus);
    }
    RunRequestedLoad();
}

void Runtime::BroadcastQuit() {
    {
        ScopeCount busy(m_Busy);
        m_Scene->BroadcastQuit();
    }
    RunRequestedLoad();
}

} // namespace Platform
