#pragma once

// The runtime: the active scene, the list of scene files by build index, delayed calls, and the
// frame. The host (simulator, tests) drives it by calling Tick. Main thread only.
//
// One frame, Tick(dt), in this order:
//   1. Frame clock: FrameClock::Advance(dt).
//   2. Pending Starts: every component enabled since its last chance gets Start; components
//      made by a Start get theirs in the same step. Coming first, no component receives input
//      before its Start.
//   3. FramePhase::Input hooks: input and pointer events (OnMouseDown / OnMouseUp), in the order
//      the hooks were added.
//   4. Updates, in the order the components were added. Components added during this step (or
//      by input) have not started and are skipped.
//   5. FramePhase::AfterUpdate hooks; then main-thread continuations
//      (MainThreadQueue::Drain) and the delayed calls that are due, in due order.
//   6. Pending Starts again: components made since step 2 (by an Update, a continuation) start
//      here, so that none receives OnTriggerEnter before its Start.
//   7. FramePhase::Triggers hooks: trigger checks (OnTriggerEnter).
//   8. FramePhase::Gui hooks, then OnGUI of every component enabled in an active hierarchy.
//   9. FramePhase::EndOfFrame hooks, then end-of-frame destruction (Destroy), then a scene load
//      requested during the frame (LoadScene / ReloadScene).
// A hook or callback that throws is logged and the frame goes on.

#include "platform/scene/scene.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Platform {

enum class FramePhase { Input, AfterUpdate, Triggers, Gui, EndOfFrame };

// One entry of the build list: a scene file (a JSON list of nodes, see README.md) and/or a setup
// function run on the new scene after the file is loaded.
struct SceneSource {
    std::string Name;
    std::string File;                  // empty: no file
    std::function<void(Scene&)> Setup; // may be empty
};

class Runtime {
public:
    // The current runtime: the most recently constructed one that is still alive, else a
    // process-wide default made on first use.
    static Runtime& Instance();

    explicit Runtime(const ComponentRegistry* registry = nullptr);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Scene& ActiveScene() { return *m_Scene; }
    int ActiveSceneBuildIndex() const { return m_Scene->BuildIndex(); }

    // Main thread. Runs one frame (see the order above). Calling Tick from inside a frame, a
    // broadcast or a scene load, or off the main thread, is refused with an error.
    void Tick(float dt);
    bool InFrame() const { return m_InFrame; }

    using HookId = std::uint64_t;
    HookId AddFrameHook(FramePhase phase, std::function<void()> hook);
    void RemoveFrameHook(HookId id);
    // A module that adds frame hooks (input, render) installs them once per runtime: the first
    // claim of a name gives true, every later one false.
    bool ClaimModule(const std::string& name) { return m_Modules.insert(name).second; }

    void SetSceneList(std::vector<SceneSource> scenes);
    void SetSceneList(const std::vector<std::string>& files);
    int SceneCount() const { return static_cast<int>(m_Scenes.size()); }
    // Replaces the active scene by the scene of that build index: roots marked DontDestroyOnLoad
    // (Scene::DontDestroyOnLoad) move into the new scene as they are, untouched by any lifecycle
    // step, and come first among its roots; the old scene's other objects are destroyed; the new
    // one's are loaded (Awake, OnEnable; Start in the next frame) and the level time restarts.
    // An index outside the list is logged as an error and changes nothing.
    // Asked for inside a frame, a broadcast or another load, the load waits until that ends (the
    // scene is never replaced under a walk over it). Relative file paths are taken from
    // Resources::RootFolder() ("scenes/main.scene.json"). Returns the
    // problems of the scene file when loaded at once (see LastLoadErrors otherwise).
    std::vector<LoadError> LoadScene(int buildIndex);
    // Loads the build index that is active at the time of the call again.
    std::vector<LoadError> ReloadScene();
    // Problems found by the most recent scene load.
    const std::vector<LoadError>& LastLoadErrors() const { return m_LastLoadErrors; }

    // Calls `fn` on the main thread once `seconds` of frame time have passed (in step 5 of the
    // first frame at which they have; 0 means the next frame). With an owner, the call is
    // dropped when the owner is destroyed first.
    using InvokeId = std::uint64_t;
    InvokeId Invoke(float seconds, std::function<void()> fn);
    InvokeId Invoke(float seconds, std::function<void()> fn, Ref<SceneEntity> owner);
    void CancelInvoke(InvokeId id);
    std::size_t PendingInvokes() const { return m_Delayed.size(); }

    void BroadcastFocus(bool hasFocus);
    void BroadcastQuit();

private:
    void RunHooks(FramePhase phase);
    void RunDueInvokes();
    std::vector<LoadError> LoadNow(int buildIndex);
    void RunRequestedLoad();

    struct Hook {
        HookId Id;
        FramePhase Phase;
        std::function<void()> Fn;
        bool Removed = false;
    };
    struct Delayed {
        InvokeId Id;
        double Due;
        std::function<void()> Fn;
        bool HasOwner;
        Ref<SceneEntity> Owner;
    };

    const ComponentRegistry* m_Registry;
    std::unique_ptr<Scene> m_Scene;
    std::vector<SceneSource> m_Scenes;
    // A deque, so that a hook added while the hooks run does not move the one running; hooks
    // removed meanwhile are marked and erased when the walk ends. No copy per phase.
    std::deque<Hook> m_Hooks;
    int m_HookWalks = 0;
    bool m_HooksRemoved = false;
    std::set<std::string> m_Modules;
    std::vector<Delayed> m_Delayed;
    std::vector<LoadError> m_LastLoadErrors;
    std::optional<int> m_RequestedLoad;
    HookId m_NextHook = 1;
    InvokeId m_NextInvoke = 1;
    bool m_InFrame = false;
    int m_Busy = 0; // a broadcast or a scene load is walking the scene
};

} // namespace Platform
