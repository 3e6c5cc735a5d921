/*
 * Drives a Runtime through frames, broadcasts and scene loads and checks the order in which things
 * happen. Recorder components, frame hooks and delayed calls all append to g_RuntimeLog, so their
 * entries interleave in one transcript. The fixture empties that transcript, resets the
 * process-wide FrameClock and registers Recorder under a name that scene files can use.
 * SceneLoading builds on it with scene files on disk and a scene list, so that loads are asked for
 * by index.
 */
#include "platform/scene/runtime.h"

#include "platform/app/frame_clock.h"
#include "platform/app/resources.h"
#include "platform/async/main_thread_queue.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace Platform {
namespace {

std::vector<std::string> g_RuntimeLog;

// Logs each callback as "<Label>:<step>", for example "R:Start". Label is read when the callback
// runs, so a test may set it after AddComponent; Awake and OnEnable are not overridden and leave
// no entry.
class Recorder : public Component {
public:
    std::string Label = "R";
    std::function<void(Recorder&)> OnUpdate;

    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        if (OnUpdate) OnUpdate(*this);
    }
    void OnGUI() override { Note("OnGUI"); }
    void OnApplicationFocus(bool focus) override { Note(focus ? "Focus(true)" : "Focus(false)"); }
    void OnApplicationQuit() override { Note("Quit"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnMouseDown() override { Note("OnMouseDown"); }
    void OnTriggerEnter(Collider&) override { Note("OnTriggerEnter"); }

private:
    void Note(const char* step) { g_RuntimeLog.push_back(Label + ":" + step); }
};

class RuntimeTest : public ::testing::Test {
protected:
    // The clock is shared by the whole process, so it is reset here and again in the destructor to
    // keep time and frame counts from leaking between tests.
    RuntimeTest() {
        FrameClock::Instance().Reset();
        g_RuntimeLog.clear();
        // The runtime already holds the registry's address at this point, so a type registered now
        // is still found by later loads. Without it the Recorder entries in the scene files would
        // be unknown types, as "Ghost" is.
        m_Registry.Register<Recorder>("Recorder").Field("Label", &Recorder::Label);
    }
    ~RuntimeTest() override { FrameClock::Instance().Reset(); }

    ScopedLogCapture m_Log;
    ComponentRegistry m_Registry;
    // Must stay below m_Registry, whose address it takes: it is then built after the registry and
    // destroyed before it.
    Runtime m_Runtime{&m_Registry};
};

TEST_F(RuntimeTest, OneFrameRunsItsStepsInTheDocumentedOrder) {
    SceneObject& o = m_Runtime.ActiveScene().CreateObject("o");
    Recorder& r = o.AddComponent<Recorder>();
    // The returned lambda keeps only the pointer, which works because string literals live as long
    // as the program.
    auto note = [](const char* what) { return [what] { g_RuntimeLog.push_back(what); }; };
    // Hooks added out of phase order still run at their place in the frame.
    m_Runtime.AddFrameHook(FramePhase::EndOfFrame, note("hook:EndOfFrame"));
    m_Runtime.AddFrameHook(FramePhase::Gui, note("hook:Gui"));
    m_Runtime.AddFrameHook(FramePhase::Triggers, note("hook:Triggers"));
    m_Runtime.AddFrameHook(FramePhase::AfterUpdate, note("hook:AfterUpdate"));
    // The press is sent from inside the frame, after the start step, which is why R:OnMouseDown
    // can follow R:Start in the component's very first frame.
    m_Runtime.AddFrameHook(FramePhase::Input, [&o] {
        g_RuntimeLog.push_back("hook:Input");
        o.SendMouseDown();
    });
    // A delay of zero still waits for the frame's delayed-call step: "delayed" appears after the
    // updates and after the posted continuation.
    m_Runtime.Invoke(0.0f, note("delayed"));
    r.OnUpdate = [&](Recorder& self) {
        MainThreadQueue::Instance().Post(note("continuation"));
        // Made during the Updates: it starts before the trigger checks can reach it.
        m_Runtime.ActiveScene().CreateObject("made").AddComponent<Recorder>().Label = "U";
        // Only marks the object. It still gets its OnGUI, and R:OnDestroy comes last, after the
        // EndOfFrame hook.
        Destroy(self.GameObject());
        // Assigning null destroys the lambda that is running, together with its captures, so this
        // is its last statement.
        self.OnUpdate = nullptr;
    };

    // "U" is created during the Updates, so this frame gives it Start and OnGUI but no Update.
    m_Runtime.Tick(0.02f);
    // A press in the component's first frame reaches it after its Start.
    EXPECT_EQ(g_RuntimeLog, (std::vector<std::string>{"R:Start", "hook:Input", "R:OnMouseDown", "R:Update", "hook:AfterUpdate",
                                                      "continuation", "delayed", "U:Start", "hook:Triggers", "hook:Gui",
                                                      "R:OnGUI", "U:OnGUI", "hook:EndOfFrame", "R:OnDestroy"}));
    EXPECT_EQ(FrameClock::Instance().FrameCount(), 1);
    EXPECT_FLOAT_EQ(FrameClock::Instance().DeltaTime(), 0.02f);
}

class GuiOnly : public Component {
public:
    void OnGUI() override { g_RuntimeLog.push_back("gui-only:OnGUI"); }
};
// Declares no callback of its own, so its Start, Update and OnGUI entries can only come from the
// inherited overrides.
class Inherited : public Recorder {};

TEST_F(RuntimeTest, OverridesAreCalledWhereverTheyAreDeclared) {
    // The frame walks only components whose class overrides Update / OnGUI; an override
    // inherited from a parent class counts.
    SceneObject& o = m_Runtime.ActiveScene().CreateObject("o");
    o.AddComponent<GuiOnly>();
    o.AddComponent<Inherited>().Label = "inherited";
    // A plain Component overrides nothing and must add no entry.
    o.AddComponent<Component>();
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(g_RuntimeLog,
              (std::vector<std::string>{"inherited:Start", "inherited:Update", "gui-only:OnGUI", "inherited:OnGUI"}));
}

TEST_F(RuntimeTest, HooksCanBeRemovedAndTickInsideAFrameIsRefused) {
    // If the nested Tick were carried out, it would run this same hook again without end. It is
    // refused with a log message instead, so there is a single "input" and the two outer ticks
    // count as two frames.
    Runtime::HookId id = m_Runtime.AddFrameHook(FramePhase::Input, [&] {
        g_RuntimeLog.push_back("input");
        m_Runtime.Tick(0.1f);
    });
    m_Runtime.Tick(0.02f);
    m_Runtime.RemoveFrameHook(id);
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(g_RuntimeLog, std::vector<std::string>{"input"});
    EXPECT_EQ(FrameClock::Instance().FrameCount(), 2);
    EXPECT_TRUE(m_Log.Contains("Runtime::Tick was called during a frame; the call is ignored."));
}

TEST_F(RuntimeTest, DelayedCallsRunOnFrameTimeInDueOrder) {
    SceneObject& owner = m_Runtime.ActiveScene().CreateObject("owner");
    // Added with the longest delay first, so the order of the results can only come from the due
    // times.
    m_Runtime.Invoke(1.0f, [] { g_RuntimeLog.push_back("after 1s"); });
    m_Runtime.Invoke(0.5f, [] { g_RuntimeLog.push_back("after 0.5s"); });
    // The third argument ties the call to an object. Once owner is destroyed the call is dropped:
    // "owned" never appears, and no pending call is left at the end.
    m_Runtime.Invoke(
        0.5f, [] { g_RuntimeLog.push_back("owned"); }, Ref<SceneEntity>(owner.GetRef()));
    Runtime::InvokeId cancelled = m_Runtime.Invoke(0.25f, [] { g_RuntimeLog.push_back("cancelled"); });
    m_Runtime.CancelInvoke(cancelled);
    m_Runtime.ActiveScene().DestroyImmediate(owner);

    for (int frame = 1; frame <= 5; ++frame) {
        // 0.25 is exact in binary, so the sums hit the due times exactly: 0.5 in frame 2 and 1.0
        // in frame 4. The frame's label is pushed after Tick, so a delayed call shows up just
        // before the label of its own frame.
        m_Runtime.Tick(0.25f);
        g_RuntimeLog.push_back("frame " + std::to_string(frame));
    }
    EXPECT_EQ(g_RuntimeLog,
              (std::vector<std::string>{"frame 1", "after 0.5s", "frame 2", "frame 3", "after 1s", "frame 4", "frame 5"}));
    EXPECT_EQ(m_Runtime.PendingInvokes(), 0u);

    // A paused clock delays them.
    FrameClock::Instance().SetTimeScale(0.0f);
    m_Runtime.Invoke(0.1f, [] { g_RuntimeLog.push_back("paused"); });
    // With a time scale of 0, a full second of real time adds no frame time, so even a delay of
    // 0.1 stays pending.
    m_Runtime.Tick(1.0f);
    EXPECT_EQ(m_Runtime.PendingInvokes(), 1u);
}

TEST_F(RuntimeTest, FocusAndQuitReachEnabledComponentsOnly) {
    Scene& scene = m_Runtime.ActiveScene();
    scene.CreateObject("a").AddComponent<Recorder>().Label = "A";
    // "B" is a disabled component on an active object and "C" an enabled component on an inactive
    // object; either condition alone keeps the broadcasts away.
    Recorder& off = scene.CreateObject("b").AddComponent<Recorder>();
    off.Label = "B";
    off.SetEnabled(false);
    SceneObject& inactive = scene.CreateObject("c");
    inactive.SetActive(false);
    inactive.AddComponent<Recorder>().Label = "C";
    m_Runtime.BroadcastFocus(false);
    m_Runtime.BroadcastFocus(true);
    m_Runtime.BroadcastQuit();
    EXPECT_EQ(g_RuntimeLog, (std::vector<std::string>{"A:Focus(false)", "A:Focus(true)", "A:Quit"}));
}

// Puts two scene files in the list: index 0 loads without errors, while index 1 names the
// unregistered type "Ghost" and gives exactly one error, with the rest of its objects still built.
class SceneLoading : public RuntimeTest {
protected:
    SceneLoading() {
        m_Dir = std::filesystem::path(ORVANTO_BINARY_DIR) / "scene_runtime_test";
        // Accepts a folder left by an earlier run, and Write truncates the files, so each test
        // starts from the same contents.
        std::filesystem::create_directories(m_Dir);
        Write("menu.scene.json", R"([{"name": "Menu", "components": [{"type": "Recorder", "Label": "menu"}]}])");
        Write("room.scene.json", R"([{"name": "Room", "components": [{"type": "Recorder", "Label": "room"},
                                                                     {"type": "Ghost"}]},
                                     {"name": "Lamp", "tag": "Light"}])");
        m_Runtime.SetSceneList(
            std::vector<std::string>{(m_Dir / "menu.scene.json").string(), (m_Dir / "room.scene.json").string()});
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // load reads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(m_Dir / name) << text; }
    std::filesystem::path m_Dir;
};

TEST_F(SceneLoading, LoadsByBuildIndexReplacingTheSceneAndReportingProblems) {
    EXPECT_TRUE(m_Runtime.LoadScene(0).empty());
    EXPECT_EQ(m_Runtime.ActiveSceneBuildIndex(), 0);
    // The list held only a path; the scene's name is the file name without ".scene.json".
    EXPECT_EQ(m_Runtime.ActiveScene().Name(), "menu");
    m_Runtime.Tick(0.5f);
    EXPECT_DOUBLE_EQ(FrameClock::Instance().TimeSinceLevelLoad(), 0.5);

    // Outside a frame the load takes effect at once: the old scene is gone when the call returns,
    // so menu:OnDestroy precedes room:Start in the transcript.
    std::vector<LoadError> errors = m_Runtime.LoadScene(1);
    ASSERT_EQ(errors.size(), 1u);
    const std::string expected = (m_Dir / "room.scene.json").string() + ": node \"Room\": unknown component type \"Ghost\"";
    EXPECT_EQ(errors[0].ToString(), expected);
    EXPECT_TRUE(m_Log.Contains(expected));
    EXPECT_EQ(m_Runtime.LastLoadErrors().size(), 1u);
    EXPECT_DOUBLE_EQ(FrameClock::Instance().TimeSinceLevelLoad(), 0.0);
    EXPECT_EQ(m_Runtime.ActiveScene().Find("Menu"), nullptr);
    ASSERT_NE(m_Runtime.ActiveScene().FindWithTag("Light"), nullptr);
    EXPECT_EQ(m_Runtime.ActiveScene().Find("Room")->GetComponent<Recorder>()->Label, "room");

    m_Runtime.Tick(0.02f);
    EXPECT_EQ(g_RuntimeLog, (std::vector<std::string>{"menu:Start", "menu:Update", "menu:OnGUI", "menu:OnDestroy", "room:Start",
                                                      "room:Update", "room:OnGUI"}));

    // The "Ghost" error is still in the log, and the next check compares the whole log.
    m_Log.Clear();
    // An index past the end of the list logs one line and leaves the current scene and its index,
    // 1, in place.
    m_Runtime.LoadScene(7);
    EXPECT_EQ(m_Log.Texts(), std::vector<std::string>{"Scene with build index 7 cannot be loaded: the scene list has 2 scenes."});
    EXPECT_EQ(m_Runtime.ActiveSceneBuildIndex(), 1);
}

TEST_F(SceneLoading, ReloadDuringAFrameHappensAtItsEndAndKeepsTheIndex) {
    m_Runtime.LoadScene(1);
    // Points into the scene that the reload replaces, so it must not be used after the Tick below.
    Recorder* room = m_Runtime.ActiveScene().Find("Room")->GetComponent<Recorder>();
    room->OnUpdate = [this](Recorder&) {
        m_Runtime.ReloadScene();
        g_RuntimeLog.push_back(m_Runtime.ActiveScene().Find("Room") ? "still here" : "gone");
    };
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(g_RuntimeLog,
              (std::vector<std::string>{"room:Start", "room:Update", "still here", "room:OnGUI", "room:OnDestroy"}));
    EXPECT_EQ(m_Runtime.ActiveSceneBuildIndex(), 1);
    ASSERT_NE(m_Runtime.ActiveScene().Find("Room"), nullptr);
    // Looked up anew in the reloaded scene. The file sets only Label, so an empty OnUpdate shows
    // that this is a new component and not the old one.
    EXPECT_EQ(m_Runtime.ActiveScene().Find("Room")->GetComponent<Recorder>()->OnUpdate, nullptr);
}

// Asks for a load either from Awake, while its own scene is still loading, or from a focus
// broadcast, as the flag chooses. It goes through Runtime::Instance(), which here is the fixture's
// runtime.
class SceneSwitcher : public Component {
public:
    SceneSwitcher(int target, bool onFocus) : Target(target), OnFocus(onFocus) {}
    int Target;
    bool OnFocus;
    void Awake() override {
        if (!OnFocus) Runtime::Instance().LoadScene(Target);
    }
    void OnApplicationFocus(bool) override {
        Runtime::Instance().LoadScene(Target);
        g_RuntimeLog.push_back("still in the old scene: " + GameObject().Name());
    }
};

TEST_F(SceneLoading, LoadsAskedForDuringBroadcastsAndLoadsWaitForThemToEnd) {
    m_Runtime.SetSceneList({SceneSource{"focus", "",
                                        [](Scene& s) {
                                            s.CreateObject("a").AddComponent<SceneSwitcher>(1, true);
                                            s.CreateObject("b").AddComponent<Recorder>().Label = "b";
                                        }},
                            SceneSource{"bounce", "",
                                        [](Scene& s) {
                                            // Awake of this one asks for scene 2 while 1 loads.
                                            s.CreateObject("bouncer").AddComponent<SceneSwitcher>(2, false);
                                        }},
                            SceneSource{"end", "", [](Scene& s) { s.CreateObject("End"); }}});
    m_Runtime.LoadScene(0);
    // "a" asks for scene 1, yet "b" still gets its focus call in the old scene. Scene 1 loads when
    // the broadcast ends, its Awake asks for scene 2, and that load follows once scene 1 is done,
    // so the active index ends at 2.
    m_Runtime.BroadcastFocus(true);
    EXPECT_EQ(g_RuntimeLog, (std::vector<std::string>{"still in the old scene: a", "b:Focus(true)", "b:OnDestroy"}));
    EXPECT_EQ(m_Runtime.ActiveSceneBuildIndex(), 2);
    EXPECT_NE(m_Runtime.ActiveScene().Find("End"), nullptr);

    // Two scenes that keep asking for each other stop after a bound, with an error.
    m_Runtime.SetSceneList(
        {SceneSource{"ping", "", [](Scene& s) { s.CreateObject("p").AddComponent<SceneSwitcher>(1, false); }},
         SceneSource{"pong", "", [](Scene& s) { s.CreateObject("q").AddComponent<SceneSwitcher>(0, false); }}});
    // Returns even though each scene asks for the other, because the chain of loads is cut off and
    // the request that is dropped gets logged.
    m_Runtime.LoadScene(0);
    EXPECT_TRUE(m_Log.Contains("Scene loads keep asking for other loads; the load of build index 1 is dropped."));
}

TEST_F(SceneLoading, RelativeScenePathsComeFromTheResourceFolder) {
    // The root folder is shared state and is put back by the last statement. The checks between
    // are EXPECT because a failing ASSERT would return before that.
    Resources::SetRootFolder(m_Dir.string());
    m_Runtime.SetSceneList(std::vector<std::string>{"menu.scene.json"});
    EXPECT_TRUE(m_Runtime.LoadScene(0).empty());
    EXPECT_NE(m_Runtime.ActiveScene().Find("Menu"), nullptr);
    Resources::SetRootFolder({}); // back to the default
}

TEST_F(SceneLoading, CodeBuiltScenesAndMissingFiles) {
    // A source is either a builder function with an empty path or a path with an empty builder.
    m_Runtime.SetSceneList({SceneSource{"built", "", [](Scene& s) { s.CreateObject("Made"); }},
                            SceneSource{"broken", (m_Dir / "nothing.scene.json").string(), {}}});
    EXPECT_TRUE(m_Runtime.LoadScene(0).empty());
    EXPECT_NE(m_Runtime.ActiveScene().Find("Made"), nullptr);
    auto errors = m_Runtime.LoadScene(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].Message.find("cannot be read"), std::string::npos);
    // A load that fails to read its file still replaces the scene: "Made" is gone and the active
    // scene is empty.
    EXPECT_EQ(m_Runtime.ActiveScene().ObjectCount(), 0u);
}

TEST(RuntimeInstance, IsTheNewestLiveRuntime) {
    Runtime outer;
    EXPECT_EQ(&Runtime::Instance(), &outer);
    {
        Runtime inner;
        EXPECT_EQ(&Runtime::Instance(), &inner);
    }
    // With the inner runtime destroyed, the outer one becomes the instance again.
    EXPECT_EQ(&Runtime::Instance(), &outer);
}

} // namespace
} // namespace Platform
