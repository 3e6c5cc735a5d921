/*
 * Checks which objects survive a scene load and in what state. The fixture gives a Runtime two
 * scenes built in code and loads the first; a test then adds a keeper, marks or unmarks roots,
 * loads again and inspects the scene that took over. Life components append their callbacks to the
 * shared g_Steps, which shows that a kept object is neither destroyed nor woken a second time.
 * Setup writes to g_Steps as well, so tests that compare it clear it just before the load they
 * measure.
 */
#include "platform/scene/scene.h"

#include "platform/app/frame_clock.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Platform {
namespace {

std::vector<std::string> g_Steps;

class Life : public Component {
public:
    explicit Life(std::string label) : Label(std::move(label)) {}
    std::string Label;
    int Updates = 0;
    std::function<void(Life&)> WhenDestroyed;

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { ++Updates; }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override {
        Note("OnDestroy");
        // Runs inside OnDestroy, which lets a test act while the owner's scene is being torn down.
        if (WhenDestroyed) WhenDestroyed(*this);
    }

private:
    void Note(const char* step) { g_Steps.push_back(Label + ":" + step); }
};

class DontDestroyOnLoadTest : public ::testing::Test {
protected:
    DontDestroyOnLoadTest() {
        // The clock is one instance shared by the whole process, so it is reset here and again in
        // the destructor to keep tests independent.
        FrameClock::Instance().Reset();
        g_Steps.clear();
        m_Runtime.SetSceneList({SceneSource{"first", "", [](Scene& s) { Plain(s, "first"); }},
                                SceneSource{"second", "", [this](Scene& s) {
                                                // Looked up before Plain adds anything, so the flag
                                                // tells whether kept roots are already present when
                                                // a setup function begins.
                                                m_KeeperSeenBySetup = s.Find("Keeper") != nullptr;
                                                Plain(s, "second");
                                            }}});
        m_Runtime.LoadScene(0);
    }
    ~DontDestroyOnLoadTest() override { FrameClock::Instance().Reset(); }

    static void Plain(Scene& s, const std::string& label) { s.CreateObject("Plain").AddComponent<Life>(label); }

    // A root "Keeper" tagged "Player" with a child "Part" carrying a Life; started and updated.
    SceneObject& MakeKeeper() {
        SceneObject& keeper = Active().CreateObject("Keeper");
        keeper.SetTag("Player");
        SceneObject& part = Active().CreateObject("Part", &keeper);
        part.AddComponent<Life>("keeper");
        // Takes the part's Life through Start and its first Update, leaving Updates at 1. A
        // "keeper:Start" entry after this point would mean a second start.
        m_Runtime.Tick(0.02f);
        return keeper;
    }

    // Asks the runtime on each call, because a load changes which scene is active.
    Scene& Active() { return m_Runtime.ActiveScene(); }

    ScopedLogCapture m_Log;
    // Declared before m_Runtime, which is given its address: members are destroyed in reverse
    // order, so the registry outlives the runtime.
    ComponentRegistry m_Registry;
    Runtime m_Runtime{&m_Registry};
    bool m_KeeperSeenBySetup = false;
};

TEST_F(DontDestroyOnLoadTest, AMarkedRootMovesIntoTheNewSceneAsItIs) {
    const std::vector<std::function<void(Runtime&)>> loads = {
        [](Runtime& r) { r.LoadScene(1); }, [](Runtime& r) { r.ReloadScene(); }, // the mark went along with the first move
    };
    SceneObject& keeper = MakeKeeper();
    // The Ref handles turn false once their target is destroyed, so they are asserted after each
    // load before the plain reference is used again.
    Ref<SceneObject> keeperRef = keeper.GetRef();
    Ref<Life> life = keeper.FindChild("Part")->GetComponent<Life>()->GetRef<Life>();
    DontDestroyOnLoad(*keeper.FindChild("Part")); // a child marks its root
    EXPECT_TRUE(Active().IsDontDestroyOnLoad(keeper));

    for (std::size_t i = 0; i < loads.size(); ++i) {
        SCOPED_TRACE(i);
        Ref<SceneObject> plain = Active().Find("Plain")->GetRef();
        const int updates = life->Updates;
        g_Steps.clear();
        m_KeeperSeenBySetup = false;

        loads[i](m_Runtime);

        EXPECT_FALSE(plain);
        ASSERT_TRUE(keeperRef);
        ASSERT_TRUE(life);
        EXPECT_EQ(&keeper.GetScene(), &Active());
        EXPECT_EQ(&life->GetScene(), &Active());
        EXPECT_EQ(Active().RootObjects().front(), &keeper);
        EXPECT_EQ(Active().Find("Keeper/Part"), &life->GameObject());
        EXPECT_EQ(Active().FindWithTag("Player"), &keeper);
        EXPECT_EQ(Active().FindObjectOfType<Life>(), life.Get());
        EXPECT_EQ(Active().FindObjectsOfType<Life>().size(), 2u);
        EXPECT_TRUE(Active().IsDontDestroyOnLoad(keeper));
        // The first pass leaves "first" for "second", the second pass reloads "second", so the
        // expected teardown entries differ while the setup entries stay the same. No "keeper"
        // entry may appear in either pass.
        const std::string old = i == 0 ? "first" : "second";
        EXPECT_EQ(g_Steps, (std::vector<std::string>{old + ":OnDisable", old + ":OnDestroy", "second:Awake", "second:OnEnable"}));

        // It goes on updating in the new scene without starting again.
        g_Steps.clear();
        m_Runtime.Tick(0.02f);
        // Updates is 1 before the first load and 2 after this tick; the second pass takes it from
        // 2 to 3. A component that had been recreated would begin at 0.
        EXPECT_EQ(life->Updates, updates + 1);
        EXPECT_EQ(g_Steps, std::vector<std::string>{"second:Start"});
    }
    EXPECT_EQ(Active().BuildIndex(), 1);
    // The setup of the new scene already sees the kept object.
    EXPECT_TRUE(m_KeeperSeenBySetup);
}

TEST_F(DontDestroyOnLoadTest, StartsAndDestructionsStillDueHappenInTheNewScene) {
    SceneObject& keeper = MakeKeeper();
    DontDestroyOnLoad(keeper);
    // Added after the tick in MakeKeeper, so its Start is still due when the scene changes.
    Life& late = keeper.AddComponent<Life>("late");
    Ref<SceneObject> doomed = Active().CreateObject("Doomed", &keeper).GetRef();
    Destroy(*doomed);
    g_Steps.clear();

    m_Runtime.LoadScene(1); // between frames: both wait for the next one
    EXPECT_TRUE(doomed);
    m_Runtime.Tick(0.02f);
    EXPECT_FALSE(doomed);
    // A second frame shows that the carried-over Start runs once and not again, while Updates
    // reaches 2, one for each frame.
    m_Runtime.Tick(0.02f);
    EXPECT_EQ(std::count(g_Steps.begin(), g_Steps.end(), "late:Start"), 1);
    EXPECT_EQ(late.Updates, 2);
}

TEST_F(DontDestroyOnLoadTest, WhatIsNotMarkedAsARootIsDestroyed) {
    SceneObject& unmarked = MakeKeeper();
    DontDestroyOnLoad(unmarked);
    // Clearing through the child removes the mark from its root, just as marking a child marks the
    // root.
    Active().ClearDontDestroyOnLoad(*unmarked.FindChild("Part"));
    Ref<SceneObject> unmarkedRef = unmarked.GetRef();

    // A marked root moved under an unmarked object goes with that object.
    SceneObject& moved = Active().CreateObject("Moved");
    DontDestroyOnLoad(moved);
    Ref<SceneObject> movedRef = moved.GetRef();
    // The mark belongs to roots, so gaining a parent drops it.
    moved.SetParent(Active().Find("Plain"));
    EXPECT_FALSE(Active().IsDontDestroyOnLoad(moved));

    // Marking from OnDestroy, while the old scene goes, is refused.
    Life& dying = *Active().Find("Plain")->GetComponent<Life>();
    dying.WhenDestroyed = [](Life& self) { DontDestroyOnLoad(self.GameObject()); };

    m_Runtime.LoadScene(1);
    EXPECT_FALSE(unmarkedRef);
    EXPECT_FALSE(movedRef);
    // Keeper, Part, Moved and the old Plain are all gone; the one object left is the Plain made by
    // the second scene's setup.
    EXPECT_EQ(Active().ObjectCount(), 1u);
    EXPECT_TRUE(m_Log.Contains("Cannot keep \"Plain\" across scene loads: it is being destroyed."));
}

TEST_F(DontDestroyOnLoadTest, MoveRootToRefusesChildrenAndObjectsOfOtherScenes) {
    SceneObject& keeper = MakeKeeper();
    Scene other("other", &m_Registry);
    EXPECT_FALSE(Active().MoveRootTo(*keeper.FindChild("Part"), other));
    EXPECT_TRUE(m_Log.Contains("Cannot move \"Keeper/Part\" to scene \"other\": it is not a root of the scene it is "
                               "moved from."));
    EXPECT_FALSE(other.MoveRootTo(keeper, Active()));
    EXPECT_EQ(&keeper.GetScene(), &Active());
    // Plain, Keeper and Part: a refused move returns false and leaves both scenes as they were.
    EXPECT_EQ(Active().ObjectCount(), 3u);
    EXPECT_EQ(other.ObjectCount(), 0u);
}

} // namespace
} // namespace Platform
