/*
 * Checks the object tree of a scene and the life of its components: which callbacks run and when,
 * when references turn empty, which moves are refused, what searches find, and that lists keep
 * their order through removals. Probe components append to the shared g_Log. The parameterized
 * Lifecycle test runs each case on a fresh Runtime and compares the whole transcript; other tests
 * that compare g_Log clear it first. Two tests keep plain vectors as a model beside the real lists
 * and compare the two after scattered removals.
 */
#include "platform/scene/scene.h"

#include "platform/log/log.h"
#include "platform/scene/live_list.h"
#include "platform/scene/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform {
namespace {

std::vector<std::string> g_Log;

// Appends "<name>:<step>" for every lifecycle step; an optional hook runs on Update.
class Probe : public Component {
public:
    // The name comes through the constructor because Awake can run before AddComponent returns; a
    // name set afterwards would be too late for "A:Awake".
    explicit Probe(std::string name) : m_Name(std::move(name)) {}
    // Each hook is the last thing its callback does and follows the note. The step is thus logged
    // even when the hook throws, and Probe reads no member of its own after a hook that may have
    // destroyed it.
    std::function<void(Probe&)> OnUpdate;
    std::function<void(Probe&)> OnDestroyHook;
    std::function<void(Probe&)> OnDisableHook;

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override {
        Note("OnDisable");
        if (OnDisableHook) OnDisableHook(*this);
    }
    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        if (OnUpdate) OnUpdate(*this);
    }
    void OnDestroy() override {
        Note("OnDestroy");
        if (OnDestroyHook) OnDestroyHook(*this);
    }

private:
    void Note(const char* step) { g_Log.push_back(m_Name + ":" + step); }
    std::string m_Name;
};

// Writes nothing to the transcript and is unrelated to Probe, so it serves searches and failed
// casts.
class Marker : public Component {};

// One row of the table: Run plays the scenario on a fresh runtime, and Expected is everything
// g_Log must hold afterwards, in order.
struct LifecycleCase {
    std::string Name;
    std::function<void(Runtime&)> Run;
    std::vector<std::string> Expected;
    // googletest finds this function by the argument's type and prints the case's name instead of
    // its raw bytes.
    friend void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.Name; }
};

class Lifecycle : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(Lifecycle, FullTranscript) {
    g_Log.clear();
    Runtime runtime;
    GetParam().Run(runtime);
    // Compared while the runtime is still alive, so anything its destruction might log is not part
    // of Expected.
    EXPECT_EQ(g_Log, GetParam().Expected);
}

// "|" marks frame boundaries in the transcripts below, for readability.
void Frame(Runtime& rt) {
    rt.Tick(0.02f);
    // Pushed after Tick returns, so destruction at the end of a frame is logged to the left of
    // that frame's mark.
    g_Log.push_back("|");
}

INSTANTIATE_TEST_SUITE_P(Order, Lifecycle,
                         ::testing::Values(LifecycleCase{"CreatedActive",
                                                         [](Runtime& rt) {
                                                             // Awake and OnEnable run as a pair when a component
                                                             // is added, so A's pair comes before B's. Start
                                                             // waits for the frame and runs for both before
                                                             // either Update; the second frame has Updates only.
                                                             auto& o = rt.ActiveScene().CreateObject("o");
                                                             o.AddComponent<Probe>("A");
                                                             o.AddComponent<Probe>("B");
                                                             Frame(rt);
                                                             Frame(rt);
                                                         },
                                                         {"A:Awake", "A:OnEnable", "B:Awake", "B:OnEnable", "A:Start", "B:Start",
                                                          "A:Update", "B:Update", "|", "A:Update", "B:Update", "|"}},
                                           LifecycleCase{"CreatedInactiveActivatedLater",
                                                         [](Runtime& rt) {
                                                             auto& o = rt.ActiveScene().CreateObject("o");
                                                             // Switched off before the component is added, which
                                                             // holds back Awake as well: the first frame logs
                                                             // nothing but its mark. Activation later catches up
                                                             // with Awake and OnEnable, and Start follows.
                                                             o.SetActive(false);
                                                             o.AddComponent<Probe>("A");
                                                             Frame(rt);
                                                             o.SetActive(true);
                                                             Frame(rt);
                                                         },
                                                         {"|", "A:Awake", "A:OnEnable", "A:Start", "A:Update", "|"}},
                                           LifecycleCase{"UnderInactiveParentAwakesWhenMovedUnderActiveOne",
                                                         [](Runtime& rt) {
                                                             auto& off = rt.ActiveScene().CreateObject("off");
                                                             off.SetActive(false);
                                                             auto& on = rt.ActiveScene().CreateObject("on");
                                                             // The child is itself active; only its parent keeps
                                                             // it asleep.
                                                             auto& child = rt.ActiveScene().CreateObject("child", &off);
                                                             child.AddComponent<Probe>("A");
                                                             Frame(rt);
                                                             // Moving it under an active parent wakes it just as
                                                             // activation would, with the full sequence from
                                                             // Awake on.
                                                             child.SetParent(&on);
                                                             Frame(rt);
                                                         },
                                                         {"|", "A:Awake", "A:OnEnable", "A:Start", "A:Update", "|"}},
                                           LifecycleCase{"DisabledAndEnabled",
                                                         [](Runtime& rt) {
                                                             auto& a =
                                                                 rt.ActiveScene().CreateObject("o").AddComponent<Probe>("A");
                                                             Frame(rt);
                                                             a.SetEnabled(false);
                                                             Frame(rt);
                                                             // Enabling again brings OnEnable and Update but no
                                                             // second Awake or Start; those two run once in a
                                                             // component's life.
                                                             a.SetEnabled(true);
                                                             Frame(rt);
                                                         },
                                                         {"A:Awake", "A:OnEnable", "A:Start", "A:Update", "|", "A:OnDisable", "|",
                                                          "A:OnEnable", "A:Update", "|"}},
                                           LifecycleCase{"DisabledBeforeStartStartsWhenEnabled",
                                                         [](Runtime& rt) {
                                                             auto& a =
                                                                 rt.ActiveScene().CreateObject("o").AddComponent<Probe>("A");
                                                             // Disabled after Awake but before any frame. Start
                                                             // is not lost, only put off until the first frame in
                                                             // which the component is enabled.
                                                             a.SetEnabled(false);
                                                             Frame(rt);
                                                             a.SetEnabled(true);
                                                             Frame(rt);
                                                         },
                                                         {"A:Awake", "A:OnEnable", "A:OnDisable", "|", "A:OnEnable", "A:Start",
                                                          "A:Update", "|"}},
                                           LifecycleCase{"DeactivatingParentDisablesSubtreeOnce",
                                                         [](Runtime& rt) {
                                                             auto& p = rt.ActiveScene().CreateObject("p");
                                                             p.AddComponent<Probe>("P");
                                                             auto& c = rt.ActiveScene().CreateObject("c", &p);
                                                             c.AddComponent<Probe>("C");
                                                             auto& g = rt.ActiveScene().CreateObject("g", &c);
                                                             g.AddComponent<Probe>("G");
                                                             // G is switched off on its own account, so it has
                                                             // had its OnDisable before the parent is touched and
                                                             // must not get another.
                                                             g.SetActive(false);
                                                             // No frame runs in this case; the mark separates the
                                                             // setup from the changes that matter.
                                                             g_Log.push_back("|");
                                                             p.SetActive(false);
                                                             // Logs nothing, because C is already disabled
                                                             // through p. It does change c's own state, though,
                                                             // so reactivating p brings back P alone.
                                                             c.SetActive(false);
                                                             p.SetActive(true);
                                                         },
                                                         {"P:Awake", "P:OnEnable", "C:Awake", "C:OnEnable", "G:Awake",
                                                          "G:OnEnable", "G:OnDisable", "|", "P:OnDisable", "C:OnDisable",
                                                          "P:OnEnable"}},
                                           LifecycleCase{
                                               "DestroyedWithChildren",
                                               [](Runtime& rt) {
                                                   auto& p = rt.ActiveScene().CreateObject("p");
                                                   p.AddComponent<Probe>("P");
                                                   auto& c = rt.ActiveScene().CreateObject("c", &p);
                                                   c.AddComponent<Probe>("C1");
                                                   c.AddComponent<Probe>("C2").SetEnabled(false);
                                                   auto& never = rt.ActiveScene().CreateObject("never", &p);
                                                   never.SetActive(false);
                                                   never.AddComponent<Probe>("N");
                                                   Frame(rt);
                                                   // Drops the setup and the frame mark, leaving only
                                                   // the steps of the destruction.
                                                   g_Log.clear();
                                                   // The subtree is passed over twice, parent before
                                                   // child each time: first OnDisable for the enabled
                                                   // components, then OnDestroy for those that had
                                                   // woken.
                                                   rt.ActiveScene().DestroyImmediate(p);
                                               },
                                               // C2 was disabled: no OnDisable. N never woke: neither call.
                                               {"P:OnDisable", "C1:OnDisable", "P:OnDestroy", "C1:OnDestroy", "C2:OnDestroy"}},
                                           LifecycleCase{
                                               "ComponentAddedDuringUpdateStartsBeforeTheTriggerChecksAndItsFirstUpdate",
                                               [](Runtime& rt) {
                                                   auto& o = rt.ActiveScene().CreateObject("o");
                                                   auto& a = o.AddComponent<Probe>("A");
                                                   a.OnUpdate = [](Probe& self) {
                                                       // Clears the hook so that the second frame does not
                                                       // add another component.
                                                       self.OnUpdate = nullptr;
                                                       // B wakes at once and still gets its Start in this
                                                       // frame, but its first Update comes in the next one.
                                                       self.GameObject().AddComponent<Probe>("B");
                                                   };
                                                   Frame(rt);
                                                   Frame(rt);
                                               },
                                               {"A:Awake", "A:OnEnable", "A:Start", "A:Update", "B:Awake", "B:OnEnable",
                                                "B:Start", "|", "A:Update", "B:Update", "|"}},
                                           LifecycleCase{"DestroyInUpdateActsAtEndOfFrame",
                                                         [](Runtime& rt) {
                                                             auto& o = rt.ActiveScene().CreateObject("o");
                                                             auto& a = o.AddComponent<Probe>("A");
                                                             o.AddComponent<Probe>("B");
                                                             Frame(rt);
                                                             // Destroy only marks the object, so B on the same
                                                             // object still gets its Update before both are taken
                                                             // down at the end of the frame.
                                                             a.OnUpdate = [](Probe& self) { Destroy(self.GameObject()); };
                                                             Frame(rt);
                                                             Frame(rt);
                                                         },
                                                         {"A:Awake", "A:OnEnable", "B:Awake", "B:OnEnable", "A:Start", "B:Start",
                                                          "A:Update", "B:Update", "|", "A:Update", "B:Update", "A:OnDisable",
                                                          "B:OnDisable", "A:OnDestroy", "B:OnDestroy", "|", "|"}},
                                           LifecycleCase{"DestroyImmediateInUpdateSkipsLaterUpdates",
                                                         [](Runtime& rt) {
                                                             auto& o = rt.ActiveScene().CreateObject("o");
                                                             auto& other = rt.ActiveScene().CreateObject("other");
                                                             auto& a = o.AddComponent<Probe>("A");
                                                             other.AddComponent<Probe>("B");
                                                             Frame(rt);
                                                             // B would be updated after A in this frame. It is
                                                             // destroyed before its turn, so the second frame has
                                                             // no "B:Update".
                                                             a.OnUpdate = [&other](Probe&) { DestroyImmediate(other); };
                                                             Frame(rt);
                                                             a.OnUpdate = nullptr;
                                                             Frame(rt);
                                                         },
                                                         {"A:Awake", "A:OnEnable", "B:Awake", "B:OnEnable", "A:Start", "B:Start",
                                                          "A:Update", "B:Update", "|", "A:Update", "B:OnDisable", "B:OnDestroy",
                                                          "|", "A:Update", "|"}},
                                           LifecycleCase{"DestroyImmediateOfOwnObjectFromOnDisableRunsEachStepOnce",
                                                         [](Runtime& rt) {
                                                             auto& o = rt.ActiveScene().CreateObject("o");
                                                             auto& a = o.AddComponent<Probe>("A");
                                                             a.OnDisableHook = [](Probe& self) {
                                                                 // Destroys the object while SetEnabled(false) is
                                                                 // still in progress. The component already counts as
                                                                 // disabled, so destruction goes straight to
                                                                 // OnDestroy and does not call OnDisable a second
                                                                 // time.
                                                                 DestroyImmediate(self.GameObject());
                                                             };
                                                             a.SetEnabled(false);
                                                         },
                                                         {"A:Awake", "A:OnEnable", "A:OnDisable", "A:OnDestroy"}}),
                         [](const ::testing::TestParamInfo<LifecycleCase>& info) { return info.param.Name; });

TEST(SceneDestroy, RefReadsEmptyAfterFrameForDestroyAndAtOnceForDestroyImmediate) {
    Runtime rt;
    Scene& scene = rt.ActiveScene();
    auto& deferred = scene.CreateObject("deferred");
    auto& deferredChild = scene.CreateObject("child", &deferred);
    auto& component = deferred.AddComponent<Probe>("A");
    Ref<SceneObject> obj = deferred.GetRef();
    Ref<SceneObject> child = deferredChild.GetRef();
    Ref<Probe> comp = component.GetRef<Probe>();

    // Marks the object as pending and no more: the references, and the pointers behind them, stay
    // valid until the end of the next Tick.
    scene.Destroy(deferred);
    EXPECT_TRUE(obj);
    EXPECT_TRUE(deferred.IsDestroyPending());
    EXPECT_EQ(comp.Get(), &component);
    // The end of this frame takes the child and the component along with the object, so all three
    // references turn empty and the object count drops to 0.
    rt.Tick(0.02f);
    EXPECT_FALSE(obj);
    EXPECT_FALSE(child);
    EXPECT_FALSE(comp);
    EXPECT_EQ(scene.ObjectCount(), 0u);

    auto& now = scene.CreateObject("now");
    auto& nowComponent = now.AddComponent<Probe>("B");
    Ref<SceneObject> nowRef = now.GetRef();
    Ref<Component> nowComp = nowComponent.GetRef();
    // Destroying a component leaves its object alive: nowRef still reads true, while GetComponent
    // no longer finds a Probe.
    scene.DestroyImmediate(nowComponent);
    EXPECT_FALSE(nowComp);
    EXPECT_TRUE(nowRef);
    EXPECT_EQ(now.GetComponent<Probe>(), nullptr);
    scene.DestroyImmediate(now);
    EXPECT_FALSE(nowRef);
}

TEST(SceneRef, ComparesWhatItReadsAndConvertsBetweenTypes) {
    // A bare scene without a Runtime is enough, since creation, references and DestroyImmediate
    // need no frame.
    Scene scene;
    auto& a = scene.CreateObject("a");
    auto& b = scene.CreateObject("b");
    Probe& probe = a.AddComponent<Probe>("P");
    Ref<Probe> typed = probe.GetRef<Probe>();
    // Conversion towards a base type is implicit. The way back goes through Cast, which gives an
    // empty reference when the object is of another type.
    Ref<Component> base = typed;
    Ref<SceneEntity> entity = base;
    EXPECT_TRUE(base == typed);
    EXPECT_EQ(entity.Cast<Probe>().Get(), &probe);
    EXPECT_FALSE(entity.Cast<SceneObject>());
    EXPECT_FALSE(probe.GetRef<Marker>()); // not a Marker
    Ref<SceneObject> ra = a.GetRef(), rb = b.GetRef();
    // Two references to different living objects differ, but they compare equal once both targets
    // are gone. Equality can therefore change during a reference's life, which makes it a poor key
    // for a container.
    EXPECT_FALSE(ra == rb);
    scene.DestroyImmediate(a);
    scene.DestroyImmediate(b);
    EXPECT_TRUE(ra == rb); // both read as empty
    EXPECT_TRUE(typed == nullptr);
    // On an empty reference the arrow operator returns null, so a caller has to test the reference
    // before using a member.
    EXPECT_EQ(typed.operator->(), nullptr);
}

TEST(SceneDestroy, ComponentDestroyIsDeferredToo) {
    Runtime rt;
    auto& o = rt.ActiveScene().CreateObject("o");
    auto& c = o.AddComponent<Probe>("A");
    Ref<Probe> ref = c.GetRef<Probe>();
    Destroy(c);
    Destroy(c); // twice is once
    EXPECT_TRUE(ref);
    // Removes the Awake and OnEnable entries, so the transcript begins with the frame.
    g_Log.clear();
    rt.Tick(0.02f);
    EXPECT_FALSE(ref);
    // The component had not started when Destroy was called. It still gets Start and one Update,
    // because the destruction waits for the end of the frame, and the double request gives one
    // OnDestroy.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"A:Start", "A:Update", "A:OnDisable", "A:OnDestroy"}));
    EXPECT_TRUE(o.Components().empty());
}

TEST(SceneHierarchy, RefusesMovesThatWouldBreakTheTree) {
    ScopedLogCapture log;
    Runtime rt;
    Scene& scene = rt.ActiveScene();
    auto& root = scene.CreateObject("root");
    auto& child = scene.CreateObject("child", &root);
    auto& grandchild = scene.CreateObject("grandchild", &child);

    // Carried out, this would close the three objects into a ring with no root. The refusal
    // returns false and leaves every parent as it was, which Path() confirms below.
    EXPECT_FALSE(root.SetParent(&grandchild));
    EXPECT_TRUE(log.Contains("Cannot move \"root\" under \"root/child/grandchild\": the new parent is the object "
                             "itself or one of its descendants."));
    EXPECT_FALSE(root.SetParent(&root));
    EXPECT_EQ(root.Parent(), nullptr);
    EXPECT_EQ(grandchild.Path(), "root/child/grandchild");

    // During destruction nothing may be moved into or out of the dying subtree.
    auto& outside = scene.CreateObject("outside");
    auto& probe = child.AddComponent<Probe>("C");
    // Both begin as true, so the test also fails if the hook never runs.
    bool movedOut = true, movedIn = true;
    probe.OnDestroyHook = [&](Probe& self) {
        movedOut = self.GameObject().SetParent(&outside);
        // True only if the refused move left "outside" without children and the new object got the
        // dying parent. If a child were found there, "late" would not be created at all, and the
        // Find below would fail.
        movedIn = outside.GetChild(0) == nullptr && scene.CreateObject("late", &self.GameObject()).Parent() != nullptr;
    };
    // The hook on "child" runs inside this call, while the whole subtree is being taken down.
    scene.DestroyImmediate(root);
    EXPECT_FALSE(movedOut);
    EXPECT_FALSE(movedIn);
    EXPECT_TRUE(log.Contains("Cannot move \"root/child\" under \"outside\": the object is being destroyed."));
    // Creating an object under a dying parent does not fail: "late" exists, but as a root object.
    // ASSERT is used because the next line dereferences the result.
    ASSERT_NE(scene.Find("late"), nullptr);
    EXPECT_EQ(scene.Find("late")->Parent(), nullptr);
}

TEST(SceneFrame, ExceptionInUpdateIsLoggedAndOthersStillRun) {
    ScopedLogCapture log;
    Runtime rt;
    auto& o = rt.ActiveScene().CreateObject("o");
    auto& a = o.AddComponent<Probe>("A");
    o.AddComponent<Probe>("B");
    // The exception must stay inside A's step: B, next on the same object, still gets its Update,
    // and exactly one message is logged.
    a.OnUpdate = [](Probe&) { throw std::runtime_error("boom"); };
    g_Log.clear();
    rt.Tick(0.02f);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"A:Start", "B:Start", "A:Update", "B:Update"}));
    ASSERT_EQ(log.Sink().Messages().size(), 1u);
    EXPECT_NE(log.Texts()[0].find("Update failed: boom"), std::string::npos);
    // Where it was caught, with the object's path, also when the step destroyed its object first.
    EXPECT_EQ(log.Sink().Messages()[0].StackTrace,
              "std::runtime_error: boom\n  at Component.Update of o (Platform::(anonymous namespace)::Probe)");
    // Destroys its own object before throwing, so the object's path can no longer be named in the
    // trace. After DestroyImmediate the hook uses neither `p` nor its capture.
    a.OnUpdate = [&rt](Probe& p) {
        rt.ActiveScene().DestroyImmediate(p.GameObject());
        throw std::logic_error("gone");
    };
    // The message from the first exception would otherwise make the count below 2.
    log.Clear();
    rt.Tick(0.02f);
    ASSERT_EQ(log.Sink().Messages().size(), 1u);
    // The expected text contains the full class name, so renaming Probe or moving it to another
    // namespace changes this string and the one above.
    EXPECT_EQ(log.Sink().Messages()[0].StackTrace,
              "std::logic_error: gone\n  at Component.Update of a destroyed object (Platform::(anonymous namespace)::Probe)");
}

TEST(SceneSearch, FindsOnlyActiveAndEnabledThings) {
    Runtime rt;
    Scene& scene = rt.ActiveScene();
    // The inactive Canvas and its Panel are created first, with the same names and tag as the
    // active pair. A search that ignored activity would come upon these before the right ones.
    auto& off = scene.CreateObject("Canvas");
    off.SetActive(false);
    auto& hidden = scene.CreateObject("Panel", &off);
    hidden.AddComponent<Marker>();
    hidden.SetTag("Player");
    auto& canvas = scene.CreateObject("Canvas");
    auto& panel = scene.CreateObject("Panel", &canvas);
    panel.SetTag("Player");
    auto& disabled = panel.AddComponent<Marker>();
    disabled.SetEnabled(false);
    auto& button = scene.CreateObject("Button", &panel);
    auto& live = button.AddComponent<Marker>();

    EXPECT_EQ(scene.FindObjectOfType<Marker>(), &live);
    EXPECT_EQ(scene.FindObjectsOfType<Marker>().size(), 1u);
    // With true, inactive objects and disabled components count too: the Markers on the hidden
    // panel, the active panel and the button make 3, against 1 by default.
    EXPECT_EQ(scene.FindObjectsOfType<Marker>(true).size(), 3u);
    EXPECT_EQ(scene.FindGameObjectsWithTag("Player"), std::vector<SceneObject*>{&panel});
    // A path is matched from a root object, and the leading slash in the next check is optional. A
    // bare name such as "Panel" is found at any depth.
    EXPECT_EQ(scene.Find("Canvas/Panel"), &panel);
    EXPECT_EQ(scene.Find("/Canvas/Panel/Button"), &button);
    EXPECT_EQ(scene.Find("Panel"), &panel);
    EXPECT_EQ(scene.Find("Canvas/Nothing"), nullptr);
    EXPECT_EQ(off.FindChild("Panel"), &hidden); // child lookup includes inactive objects
    // Unlike FindObjectOfType, this lookup skips inactive objects but not disabled components, so
    // it stops at the disabled Marker on Panel before reaching the enabled one on Button.
    EXPECT_EQ(canvas.GetComponentInChildren<Marker>(), &disabled);
    EXPECT_EQ(off.GetComponentInChildren<Marker>(), nullptr);
    EXPECT_EQ(off.GetComponentInChildren<Marker>(true), hidden.GetComponent<Marker>());
    // The lookup begins with the object itself, so Button's own Marker wins over the one on its
    // parent.
    EXPECT_EQ(button.GetComponentInParent<Marker>(), &live);
}

// Objects taken out of a list in a scattered order (destroyed, moved away) leave the others in
// their order, with positions, GetChild and moves that agree with it, for roots and children.
TEST(Scene, ObjectsLeaveTheirListInAnyOrderAndTheRestKeepTheirPositions) {
    Scene scene("s");
    SceneObject& parent = scene.CreateObject("parent");
    // These two vectors are the model: each change to the scene is repeated on them, and the
    // scene's lists must then show the same names in the same order.
    std::vector<std::string> roots{"parent"}, children;
    for (int i = 0; i < 30; ++i) {
        scene.CreateObject("r" + std::to_string(i));
        roots.push_back("r" + std::to_string(i));
        scene.CreateObject("c" + std::to_string(i), &parent);
        children.push_back("c" + std::to_string(i));
    }
    auto names = [](const std::vector<SceneObject*>& objects) {
        std::vector<std::string> out;
        for (const SceneObject* o : objects) out.push_back(o->Name());
        return out;
    };
    auto expectList = [&](const std::vector<SceneObject*>& objects, const std::vector<std::string>& expected) {
        EXPECT_EQ(names(objects), expected);
        // The position an object reports for itself must agree with its index in the list; the
        // streamed name tells which object disagrees.
        for (std::size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i]->SiblingIndex(), i) << objects[i]->Name();
    };
    // Sixteen of the thirty indices, among them both ends, 0 and 29, and neighbours such as 8, 9
    // and 10, so that gaps form at the edges and in runs.
    for (int i : {3, 17, 0, 29, 8, 9, 10, 22, 1, 14, 27, 5, 6, 20, 21, 2}) {
        const std::string r = "r" + std::to_string(i), c = "c" + std::to_string(i);
        scene.DestroyImmediate(*scene.Find(r));
        std::erase(roots, r);
        // An even index destroys the child and an odd one moves it to the roots, where it goes to
        // the end of the list. The eight odd indices leave 1 + 30 - 16 + 8 = 23 roots and 14
        // children.
        if (i % 2 == 0) {
            scene.DestroyImmediate(*parent.FindChild(c));
        } else {
            parent.FindChild(c)->SetParent(nullptr);
            roots.push_back(c);
        }
        std::erase(children, c);
        EXPECT_EQ(names(scene.RootObjects()), roots) << "after " << i;
        EXPECT_EQ(names(parent.Children()), children) << "after " << i;
    }
    // SiblingIndex is asked for only here, after all the removals, so it has to be right for lists
    // with many departures behind them.
    expectList(scene.RootObjects(), roots);
    expectList(parent.Children(), children);
    ASSERT_EQ(parent.ChildCount(), children.size());
    for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(parent.GetChild(i)->Name(), children[i]);
    // An index equal to the count is past the end and gives null.
    EXPECT_EQ(parent.GetChild(children.size()), nullptr);
    // A move after removals, then more removals.
    parent.GetChild(children.size() - 1)->SetSiblingIndex(0);
    // Rotating through reverse iterators moves the last element to the front: a, b, c becomes c,
    // a, b, the same move as SetSiblingIndex(0) on the last child.
    std::rotate(children.rbegin(), children.rbegin() + 1, children.rend());
    // After the move, index 1 holds the child that used to be first.
    scene.DestroyImmediate(*parent.GetChild(1));
    children.erase(children.begin() + 1);
    expectList(parent.Children(), children);
    // No object sits deeper than one level, so the roots and parent's children are all there is:
    // 23 + 13 = 36, which is the 61 created less the 25 destroyed.
    EXPECT_EQ(scene.ObjectCount(), roots.size() + children.size());
}

// Items taken out of a live list in any order leave the others in the order they were added,
// also across the sweeps of empty places; one destroyed without being taken out is not walked.
struct Listed : Component {
    // The item carries its own place. Add is given both, while Remove is given the place alone.
    LiveList<Listed>::Place Place;
};

TEST(LiveList, RemovalInAnyOrderKeepsTheOrderOfWhatIsLeft) {
    Scene scene("s");
    LiveList<Listed> list;
    // `items` keeps the creation order for access by index, while `model` holds what the list
    // should still walk, in order.
    std::vector<Listed*> items, model;
    for (int i = 0; i < 40; ++i) {
        items.push_back(&scene.CreateObject("o" + std::to_string(i)).AddComponent<Listed>());
        list.Add(*items.back(), items.back()->Place);
        model.push_back(items.back());
    }
    // If this added a second entry, removing index 0 below would leave one behind and the walk
    // would no longer match the model.
    list.Add(*items[0], items[0]->Place); // already listed: nothing
    auto walked = [&] {
        std::vector<Listed*> out;
        list.ForEach([&](Listed& item) { out.push_back(&item); });
        return out;
    };
    // Index 5 occurs twice, and the second Remove acts on a place that is no longer listed, which
    // must change nothing. Nineteen different items go, so 21 of the 40 remain.
    for (int i : {5, 0, 39, 17, 18, 2, 33, 8, 9, 10, 11, 12, 13, 14, 3, 25, 26, 27, 28, 5}) {
        list.Remove(items[i]->Place);
        std::erase(model, items[i]);
    }
    EXPECT_EQ(walked(), model);
    // A place can be used again after removal, but the item returns at the end of the list, not
    // where it was before.
    list.Add(*items[5], items[5]->Place);
    model.push_back(items[5]);
    // The list is not told about this. The walk itself has to pass over the destroyed item, which
    // leaves 21 in the model.
    scene.DestroyImmediate(items[1]->GameObject()); // never taken out
    std::erase(model, items[1]);
    EXPECT_EQ(walked(), model);
    // Takes out all but the last three, 18 items, so the list is almost entirely emptied places.
    // What remains are items 37, 38 and the re-added 5, in that order.
    for (Listed* item : std::vector<Listed*>(model.begin(), model.end() - 3)) list.Remove(item->Place);
    model.erase(model.begin(), model.end() - 3);
    EXPECT_EQ(walked(), model);
}

} // namespace
} // namespace Platform
