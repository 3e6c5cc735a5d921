/*
 * Checks the singleton bases against a live scene: creation on first access, search for an
 * existing component, removal of duplicates, behaviour after quit, and survival of scene loads.
 * The registration belongs to a class, while the objects belong to the fixture's runtime, which is
 * new for each test. Much depends on frames: a duplicate's destruction and the effect of a
 * DontDestroyOnLoad marker wait for Tick, so the tests check state on both sides of it.
 */
#include "core/singleton.h"

#include "core/dont_destroy_on_load.h"
#include "core/xr_singleton.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each class passes itself to the template and so gets a registration of its own.
class Localization : public Singleton<Localization> {};
class Launcher : public Singleton<Launcher> {};
// Built on the other singleton template, the one whose SetDontDestroy the scene load tests use.
class XrBus : public Orvanto::XR::EventSystem::Singleton<XrBus> {};

// Used only by the quit test: the quit flag of a class is never cleared.
class QuittingService : public Singleton<QuittingService> {
public:
    // Static, so the calls can still be read after the service has been destroyed.
    static inline std::vector<std::string> Calls;

protected:
    // Both hooks note the call and then pass it on to the base, so the base's own work still takes
    // place.
    void RegisterEvents() override {
        Calls.push_back("RegisterEvents");
        Singleton<QuittingService>::RegisterEvents();
    }
    void UnRegisterEvents() override {
        Calls.push_back("UnRegisterEvents");
        Singleton<QuittingService>::UnRegisterEvents();
    }
};

class SingletonTest : public ::testing::Test {
protected:
    // Declared before the runtime, so it is built first and destroyed last and captures what the
    // runtime logs during its own teardown.
    Platform::ScopedLogCapture m_Log;
    Platform::Runtime m_Runtime;
    Platform::Scene& Scene() { return m_Runtime.ActiveScene(); }
};

TEST_F(SingletonTest, FirstAccessCreatesOneObjectNamedAfterTheClass) {
    Localization* first = Localization::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GameObject().Name(), "Localization");
    EXPECT_EQ(Localization::Instance(), first);
    EXPECT_EQ(Scene().FindObjectsOfType<Localization>().size(), 1u);
    // Checked before XrBus is accessed, because that access adds a second object to the scene.
    EXPECT_EQ(Scene().ObjectCount(), 1u);
    EXPECT_TRUE(Localization::IsCreated());
    EXPECT_EQ(XrBus::Instance()->GameObject().Name(), "XrBus");
}

TEST_F(SingletonTest, ADuplicateDestroysItsObjectAtTheEndOfTheFrame) {
    Localization* first = Localization::Instance();
    auto& duplicateObject = Scene().CreateObject("Duplicate");
    // Added by hand while an instance is registered, which makes it the duplicate. It marks its
    // object for destruction, and the object lasts until the tick below.
    duplicateObject.AddComponent<Localization>();
    Platform::Ref<Platform::SceneObject> duplicate = duplicateObject.GetRef();
    EXPECT_EQ(Localization::Instance(), first) << "the registration stands until the frame ends";
    m_Runtime.Tick(0.016f);
    EXPECT_FALSE(duplicate);
    // The duplicate's destruction cleared the registration; the next lookup finds the first again.
    EXPECT_TRUE(Localization::IsInstanceNull());
    // Instance() searches the scene and registers what it finds, so the null check above has to
    // come before it.
    EXPECT_EQ(Localization::Instance(), first);
    EXPECT_EQ(Scene().ObjectCount(), 1u);
    EXPECT_TRUE(m_Log.Lines().empty());
}

TEST_F(SingletonTest, AfterQuitNothingIsSearchedOrCreatedAndNothingUnregisters) {
    QuittingService* service = QuittingService::Instance();
    ASSERT_NE(service, nullptr);
    m_Runtime.BroadcastQuit();
    EXPECT_EQ(QuittingService::Instance(), service) << "a registered instance is still given";
    // With the registered object gone, a lookup would normally create a new one. After the quit it
    // gives null and the scene stays empty.
    Scene().DestroyImmediate(service->GameObject());
    EXPECT_EQ(QuittingService::Instance(), nullptr);
    EXPECT_EQ(Scene().ObjectCount(), 0u);
    // The destruction above came after the quit, so UnRegisterEvents was not called.
    EXPECT_EQ(QuittingService::Calls, std::vector<std::string>{"RegisterEvents"});
}

TEST_F(SingletonTest, EachClassHasItsOwnInstance) {
    Localization* localization = Localization::Instance();
    Launcher* launcher = Launcher::Instance();
    ASSERT_NE(localization, nullptr);
    ASSERT_NE(launcher, nullptr);
    EXPECT_NE(&localization->GameObject(), &launcher->GameObject());
    // Clears the registration of Localization alone; one shared between the classes would lose
    // Launcher too.
    Scene().DestroyImmediate(localization->GameObject());
    EXPECT_TRUE(Localization::IsInstanceNull());
    EXPECT_EQ(Launcher::Instance(), launcher);
}

TEST_F(SingletonTest, AnExistingComponentIsFoundRatherThanCreated) {
    auto& object = Scene().CreateObject("Authored");
    auto& authored = object.AddComponent<Launcher>();
    EXPECT_EQ(Launcher::Instance(), &authored);
    // Still one object: the lookup registered the component already there.
    EXPECT_EQ(Scene().ObjectCount(), 1u);
}

TEST_F(SingletonTest, ClearInstancesDestroysOnlyANonRegisteredDuplicate) {
    Launcher* a = Launcher::Instance();
    a->ClearInstances();
    // Destruction is deferred to the frame's end, so without this tick the check below would pass
    // even if `a` had been marked.
    m_Runtime.Tick(0.016f);
    EXPECT_EQ(Launcher::Instance(), a) << "alone, it stays";

    // A duplicate's destruction clears the registration; a component created after that finds
    // `a` in the scene, registers it and survives beside it.
    Scene().CreateObject("Duplicate").AddComponent<Launcher>();
    // Removes the duplicate and with it the registration, the state `c` needs in order not to
    // count as a duplicate.
    m_Runtime.Tick(0.016f);
    ASSERT_TRUE(Launcher::IsInstanceNull());
    auto& cObject = Scene().CreateObject("C");
    auto& c = cObject.AddComponent<Launcher>();
    Platform::Ref<Platform::SceneObject> cRef = cObject.GetRef();
    m_Runtime.Tick(0.016f);
    ASSERT_TRUE(cRef) << "not a duplicate at its creation";
    EXPECT_EQ(Launcher::Instance(), a);

    a->ClearInstances();
    // `a` is the registered instance, so its own call changes nothing; `c` is not, so its object
    // goes in the next tick.
    c.ClearInstances();
    m_Runtime.Tick(0.016f);
    EXPECT_FALSE(cRef);
    EXPECT_EQ(Scene().FindObjectsOfType<Launcher>().size(), 1u);
}

TEST_F(SingletonTest, DontDestroyAddsOneMarkerAndRemovesIt) {
    XrBus* bus = XrBus::Instance();
    EXPECT_FALSE(bus->DontDestroy());
    bus->SetDontDestroy(true);
    // The repeated call must not add a second marker; the count below stays at 1.
    bus->SetDontDestroy(true);
    EXPECT_TRUE(bus->DontDestroy());
    EXPECT_EQ(bus->GameObject().GetComponents<Orvanto::XR::EventSystem::DontDestroyOnLoad>().size(), 1u);
    m_Runtime.Tick(0.016f);
    EXPECT_TRUE(Orvanto::XR::EventSystem::DontDestroyOnLoad::IsMarked(bus->GameObject()));
    bus->SetDontDestroy(false);
    EXPECT_FALSE(bus->DontDestroy());
    // No tick in between: taking the mark off works at once, whereas setting it waits for the
    // marker's Start.
    EXPECT_FALSE(Orvanto::XR::EventSystem::DontDestroyOnLoad::IsMarked(bus->GameObject()));
}

// A kept singleton meets a duplicate that the new scene brings along: the duplicate goes at the
// end of the first frame and the kept one stays registered.
TEST_F(SingletonTest, AKeptSingletonOutlivesALoadAndItsDuplicateThere) {
    m_Runtime.SetSceneList(
        {Platform::SceneSource{"start", "", {}},
         Platform::SceneSource{"next", "", [](Platform::Scene& s) { s.CreateObject("Duplicate").AddComponent<XrBus>(); }}});
    m_Runtime.LoadScene(0);
    XrBus* bus = XrBus::Instance();
    // Tells whether the object survived a load before the raw pointer is used again.
    Platform::Ref<XrBus> busRef = bus->GetRef<XrBus>();
    bus->SetDontDestroy(true);
    // The marker's Start runs in this frame. Loading without it would find the object still
    // unmarked and destroy it.
    m_Runtime.Tick(0.016f);

    m_Runtime.LoadScene(1);
    ASSERT_TRUE(busRef);
    // The kept object now belongs to the newly loaded scene.
    EXPECT_EQ(&bus->GetScene(), &Scene());
    EXPECT_EQ(XrBus::Instance(), bus);
    Platform::Ref<Platform::SceneObject> duplicate = Scene().Find("Duplicate")->GetRef();
    m_Runtime.Tick(0.016f);
    EXPECT_FALSE(duplicate);
    EXPECT_EQ(XrBus::Instance(), bus);
    EXPECT_EQ(Scene().FindObjectsOfType<XrBus>().size(), 1u);

    // Loads "next" again, which brings a second duplicate for the tick to remove.
    m_Runtime.ReloadScene();
    m_Runtime.Tick(0.016f);
    EXPECT_EQ(XrBus::Instance(), bus) << "kept across the second load as well";

    // Taking the marker off lets the next load destroy it.
    bus->SetDontDestroy(false);
    m_Runtime.ReloadScene();
    EXPECT_FALSE(busRef);
}

TEST_F(SingletonTest, AMarkerOnAChildKeepsItsWholeTreeUntilTheLastMarkerGoes) {
    // Gives LoadScene(0) an empty scene to load, so whatever is found afterwards was carried over.
    m_Runtime.SetSceneList({Platform::SceneSource{"only", "", {}}});
    using Orvanto::XR::EventSystem::DontDestroyOnLoad;
    auto& root = Scene().CreateObject("Content");
    auto& a = Scene().CreateObject("A", &root);
    auto& b = Scene().CreateObject("B", &root);
    a.AddComponent<DontDestroyOnLoad>();
    auto& markerB = b.AddComponent<DontDestroyOnLoad>();
    Platform::Ref<Platform::SceneObject> rootRef = root.GetRef();
    EXPECT_FALSE(Scene().IsDontDestroyOnLoad(root)) << "marked by Start, before the first frame";
    m_Runtime.Tick(0.016f);
    EXPECT_TRUE(Scene().IsDontDestroyOnLoad(root));

    // Destroys just the marker component; object B stays in the tree.
    Scene().DestroyImmediate(markerB);
    m_Runtime.LoadScene(0);
    ASSERT_TRUE(rootRef) << "A still marks it";
    // The marker sits on A, yet the parent came along and the path from the root still resolves.
    EXPECT_NE(Scene().Find("Content/A"), nullptr);

    // Takes the last marker away together with its object, so the next load destroys the root.
    Scene().DestroyImmediate(a);
    m_Runtime.LoadScene(0);
    EXPECT_FALSE(rootRef);
}

} // namespace
