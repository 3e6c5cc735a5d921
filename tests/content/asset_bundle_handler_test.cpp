/*
 * Drives the bundle handler through loads, clears and instantiations in a test scene and checks
 * both what it holds afterwards and what it reports. Events and log messages land in one ordered
 * list, so many tests compare whole sequences instead of single flags. The handler is added to the
 * scene only when first asked for, which lets a test or a derived fixture put in one with its own
 * importer beforehand. Asynchronous work moves on when the main-thread queue is pumped; the
 * ordering tests hold an import or unload back with a shared flag, run another operation past it,
 * then open the flag.
 */
#include "content/asset_bundle_handler.h"

#include "content_test_support.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "platform/async/run_on_worker.h"
#include "platform/async/run_until_complete.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using Orvanto::AR::AssetBundleHandler;
using Orvanto::AR::EventDefinition;
using Orvanto::AR::EventListener;
using Orvanto::AR::EventManager;
using Orvanto::AR::EventParam;
using Orvanto::XR::AssetBundleInfo;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Events and main-thread log messages in one transcript, in the order they happened.
class Transcript {
public:
    // Both sources append to the same vector, which is what makes the order between an event and a
    // log line testable. The callbacks capture this, so the object must keep its address while
    // they are registered; the fixture holds it through a unique_ptr.
    Transcript() {
        m_LogListener = Platform::Log::AddMessageListener([this](const Platform::LogMessage& m) {
            // Only Error is told apart: a message of another level, a warning included, gets the
            // "I: " prefix.
            m_Lines.push_back((m.Level == Platform::LogLevel::Error ? "E: " : "I: ") + m.Text);
        });
        // The pointers refer to the EventDefinition members themselves, so the captured name stays
        // valid after the loop and its list are gone.
        for (const std::string* name : {&EventDefinition::AssetBundleLoaded, &EventDefinition::UIAssetBundleIsNull})
            EventManager::StartListening(*name, EventListener::Make(this, name, [this, name](EventParam p) {
                // A failed load reads "event ArApp_AssetBundleLoaded Error", a good one the same
                // without the suffix. The text of the error is not recorded here.
                m_Lines.push_back("event " + *name + (p.Error ? " Error" : ""));
            }));
    }
    // The log callback writes into m_Lines, so it has to be unregistered before that vector is
    // destroyed.
    ~Transcript() { Platform::Log::RemoveMessageListener(m_LogListener); }
    const std::vector<std::string>& Lines() const { return m_Lines; }
    // Forgets the lines but keeps listening, so that a test can match only what follows its
    // set-up.
    void Clear() { m_Lines.clear(); }

private:
    Platform::LogListenerId m_LogListener;
    std::vector<std::string> m_Lines;
};

class HandlerTest : public ::testing::Test {
protected:
    HandlerTest() {
        // The event manager joins the scene before the transcript is made, because the transcript
        // registers its listeners in its constructor.
        m_Scene.CreateObject("EventManager").AddComponent<EventManager>();
        m_Root = &m_Scene.CreateObject("AssetBundleRoot");
        m_Transcript = std::make_unique<Transcript>();
    }
    // The first call adds a handler with the default importer, unless m_Handler is already set.
    // Code that wants another importer must set m_Handler before anything calls this.
    AssetBundleHandler& Handler() {
        if (!m_Handler) m_Handler = &m_Root->AddComponent<AssetBundleHandler>();
        return *m_Handler;
    }
    // Returns a copy, so a list taken earlier does not change when more lines arrive.
    std::vector<std::string> Lines() const { return m_Transcript->Lines(); }

    // Members are destroyed in reverse order: the transcript goes first, while the runtime and its
    // scene still exist, and the log capture last. m_Scene refers into m_Runtime and must stay
    // declared after it.
    Platform::ScopedLogCapture m_Log;
    Platform::Runtime m_Runtime;
    Platform::Scene& m_Scene = m_Runtime.ActiveScene();
    ContentTest::TempFolder m_Folder;
    Platform::SceneObject* m_Root = nullptr;
    AssetBundleHandler* m_Handler = nullptr;
    std::unique_ptr<Transcript> m_Transcript;
};

TEST_F(HandlerTest, ASuccessfulLoadLogsInOrderAndRaisesLoadedOnce) {
    const std::string path = ContentTest::WritePackage(m_Folder, "pkg");
    // The task is kept, not awaited, so that the lines written before its first suspension can be
    // checked separately from those that come with its completion.
    auto load = Handler().LoadAssetBundleAsync(AssetBundleInfo(path, "presentation", 3));
    EXPECT_THAT(Lines(), ElementsAre("I: Clearing asset bundle and AssetBundleRoot children",
                                     "I: Loading asset bundle from path: " + path))
        << "both before the call returns";
    Platform::RunUntilComplete(load);
    // ElementsAre matches the whole list, so a second loaded event or an extra log line fails here
    // too.
    EXPECT_THAT(Lines(), ElementsAre("I: Clearing asset bundle and AssetBundleRoot children",
                                     "I: Loading asset bundle from path: " + path, "event ArApp_AssetBundleLoaded"));
    ASSERT_TRUE(Handler().LoadedAssetBundleInfo());
    EXPECT_EQ(Handler().LoadedAssetBundleInfo()->FilePath.Text(), path);
    // The name comes from inside the package, whose default description calls it "testpackage";
    // neither the file name "pkg" nor the asset name "presentation" shows up. The version is the 3
    // passed in with the request.
    EXPECT_EQ(Handler().GetAssetBundleName(), "testpackage");
    EXPECT_EQ(Handler().GetAssetBundleVersion(), 3);
}

// Each AfterLoading entry is a prefix of the real line, and the word PATH in it stands for the
// package path, which is known only when the test runs.
struct FailedLoadCase {
    std::string Name;
    bool FileExists;
    std::vector<std::string> AfterLoading; // lines after "Loading asset bundle from path: ..."
};

class HandlerFailedLoad : public HandlerTest, public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P(HandlerFailedLoad, EndsWithAnErrorEventAndHoldsNothing) {
    const std::string path = m_Folder.File("pkg.glb");
    // Four bytes are enough to make a file that can be read but is no package. In the other case
    // nothing is written and the path leads nowhere.
    if (GetParam().FileExists) ContentTest::WriteBytes(path, {1, 2, 3, 4});
    Platform::RunUntilComplete(Handler().LoadAssetBundleAsync(AssetBundleInfo(path, "presentation", 1)));
    std::vector<std::string> lines = Lines();
    // Stops the test before lines[1] and begin() + 2 would reach past the end of a short list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "I: Loading asset bundle from path: " + path);
    std::vector<std::string> after(lines.begin() + 2, lines.end());
    // The loop below indexes both lists with the same i, so differing lengths must end the test
    // here.
    ASSERT_EQ(after.size(), GetParam().AfterLoading.size()) << ::testing::PrintToString(after);
    for (std::size_t i = 0; i < after.size(); ++i) {
        std::string expected = GetParam().AfterLoading[i];
        const auto at = expected.find("PATH");
        // Replaces the first PATH only, four characters long; entries without it, such as the
        // event line, are used as they are.
        if (at != std::string::npos) expected.replace(at, 4, path);
        // A prefix match leaves room for the request's own error text, which follows "could not be
        // loaded: " and is not spelled out in the case.
        EXPECT_THAT(after[i], StartsWith(expected));
    }
    EXPECT_EQ(Handler().LoadedAssetBundle(), nullptr);
    EXPECT_FALSE(Handler().LoadedAssetBundleInfo());
    EXPECT_EQ(Handler().GetAssetBundleName(), "");
}

// The last argument turns Name into part of the test name, so each Name has to be unique and made
// of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandlerFailedLoad,
    ::testing::Values(FailedLoadCase{"CorruptPackage",
                                     true,
                                     {"E: Failed to load AssetBundle!",
                                      "E: <color=red>AssetBundle (name: presentation, path: PATH) is empty.</color>",
                                      "event ArApp_AssetBundleLoaded Error"}},
                      // The request itself fails: reported with its error text and ended like an empty load, so
                      // that the viewer does not stay on the loading panel.
                      FailedLoadCase{"MissingPackage",
                                     false,
                                     {"E: <color=red>AssetBundle (name: presentation, path: PATH) could not be loaded: ",
                                      "event ArApp_AssetBundleLoaded Error"}}),
    [](const auto& info) { return info.param.Name; });

TEST_F(HandlerTest, TheMissingPackageMessageCarriesTheRequestsError) {
    const std::string path = m_Folder.File("absent.glb");
    Platform::RunUntilComplete(Handler().LoadAssetBundleAsync(AssetBundleInfo(path, "presentation", 1)));
    // The four lines are clearing, loading, the error and the event, which puts the error at index
    // 2.
    ASSERT_EQ(Lines().size(), 4u);
    EXPECT_THAT(Lines()[2], HasSubstr("absent.glb"));
    EXPECT_THAT(Lines()[2], ::testing::EndsWith("</color>"));
    // With an empty error text the closing tag would follow the colon and space directly.
    EXPECT_THAT(Lines()[2], ::testing::Not(HasSubstr("could not be loaded: </color>"))) << "the error text is there";
}

// No load is started, so the transcript holds nothing but the two reports, and their order is part
// of the check.
TEST_F(HandlerTest, InstantiateWithoutAPackageRaisesBeforeItLogs) {
    EXPECT_EQ(Handler().InstantiateAssetBundle(glm::vec3(1.0f), glm::quat(1, 0, 0, 0)), nullptr);
    EXPECT_THAT(Lines(), ElementsAre("event ArApp_AssetBundleIsNull",
                                     "E: <color=red>Can't instantiate asset bundle. Loaded asset bundle is null</color>"));
}

TEST_F(HandlerTest, ClonesShareOneTemplateAndStandUnderTheRoot) {
    const std::string path = ContentTest::WritePackage(m_Folder, "pkg");
    Platform::RunUntilComplete(Handler().LoadAssetBundleAsync(AssetBundleInfo(path, "presentation", 1)));
    // Moving the root off the origin tells a world placement from one relative to the parent: a
    // relative one would put the clone at (11, 2, 3) in the world instead of (1, 2, 3).
    m_Root->GetTransform().SetPosition(glm::vec3(10.0f, 0.0f, 0.0f));

    const glm::quat turned = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    Platform::SceneObject* first = Handler().InstantiateAssetBundle(glm::vec3(1, 2, 3), turned);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Parent(), m_Root);
    EXPECT_EQ(first->Name(), "presentation");
    EXPECT_NEAR(glm::distance(first->GetTransform().Position(), glm::vec3(1, 2, 3)), 0.0f, 1e-5f);
    // A quaternion and its negative describe the same rotation, so the dot product may be near 1
    // or -1; the absolute value accepts both.
    EXPECT_NEAR(std::abs(glm::dot(first->GetTransform().Rotation(), turned)), 1.0f, 1e-5f);

    // Removes the first clone but not the package, so the second instantiation works from what is
    // already loaded and the load count of 1 covers both.
    Handler().DestroyAssetBundleInstance();
    Platform::SceneObject* second = Handler().InstantiateAssetBundle(glm::vec3(4, 5, 6), turned);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Handler().LoadedAssetBundle()->AssetLoadCount(), 1u) << "the template is taken from the package once";
    EXPECT_EQ(Handler().GetPresentationObject(), second);

    // Touch editing moves the clone; the original position stays what the clone was given.
    Handler().UpdateInstantiatedBundlePositionAndRotation(glm::vec3(0), turned);
    EXPECT_EQ(Handler().GetAssetBundleInstancedPosition(), glm::vec3(4, 5, 6));
}

TEST_F(HandlerTest, DestroyingTheCloneTwiceDestroysItOnce) {
    Handler().DestroyAssetBundleInstance(); // nothing stands: nothing happens
    const std::string path = ContentTest::WritePackage(m_Folder, "pkg");
    Platform::RunUntilComplete(Handler().LoadAssetBundleAsync(AssetBundleInfo(path, "presentation", 1)));
    // The Ref is taken while the clone stands; it turns false once the object is really gone,
    // which a raw pointer could not show.
    Platform::Ref<Platform::SceneObject> clone = Handler().InstantiateAssetBundle(glm::vec3(0), glm::quat(1, 0, 0, 0))->GetRef();
    Handler().DestroyAssetBundleInstance();
    Handler().DestroyAssetBundleInstance();
    EXPECT_EQ(Handler().GetPresentationObject(), nullptr);
    // The handler lets go of the clone at once, but the reference and the child count are checked
    // only after a frame has run.
    m_Runtime.Tick(0.016f);
    EXPECT_FALSE(clone);
    EXPECT_EQ(m_Root->ChildCount(), 0u);
    EXPECT_TRUE(Handler().LoadedAssetBundleInfo()) << "the package stays";
}

TEST_F(HandlerTest, APackageWithoutTheNamedAssetPlacesNothing) {
    const std::string path = ContentTest::WritePackage(m_Folder, "pkg");
    // The package holds one asset, "presentation", while the request names "other". The load
    // itself goes through; the mismatch comes to light when the asset is instantiated.
    Platform::RunUntilComplete(Handler().LoadAssetBundleAsync(AssetBundleInfo(path, "other", 1)));
    // Drops the lines of the load, leaving the one message of the failed instantiation to match.
    m_Transcript->Clear();
    EXPECT_EQ(Handler().InstantiateAssetBundle(glm::vec3(7), glm::quat(1, 0, 0, 0)), nullptr);
    EXPECT_THAT(Lines(), ElementsAre(HasSubstr("holds no asset named other")));
    // The position asked for was 7 on each axis. It is recorded only for a clone that was really
    // placed, so the value stays at zero.
    EXPECT_EQ(Handler().GetAssetBundleInstancedPosition(), glm::vec3(0));
    EXPECT_EQ(m_Root->ChildCount(), 0u);
}

TEST_F(HandlerTest, ClearWithNothingHeldOnlyLogs) {
    auto clear = Handler().ClearAssetBundleAsync();
    // Nothing has pumped the queue yet, so with no package held the clear must finish within the
    // call itself.
    EXPECT_TRUE(clear.IsCompleted());
    EXPECT_THAT(Lines(), ElementsAre("I: Clearing asset bundle and AssetBundleRoot children"));
}

TEST_F(HandlerTest, AClearKeepsTheCloneAndForgetsThePackage) {
    const std::string path = ContentTest::WritePackage(m_Folder, "pkg");
    Platform::RunUntilComplete(Handler().LoadAssetBundleAsync(AssetBundleInfo(path, "presentation", 1)));
    // A reference of the test's own, so that the bundle can still be asked for its state after the
    // handler has dropped it.
    auto bundle = Handler().LoadedAssetBundle();
    Platform::SceneObject* clone = Handler().InstantiateAssetBundle(glm::vec3(0), glm::quat(1, 0, 0, 0));
    Platform::RunUntilComplete(Handler().ClearAssetBundleAsync());
    EXPECT_FALSE(bundle->IsLoaded());
    EXPECT_EQ(Handler().LoadedAssetBundle(), nullptr);
    EXPECT_EQ(Handler().LoadedTemplate(), nullptr);
    EXPECT_FALSE(Handler().LoadedAssetBundleInfo());
    // The clear gives up package, template and info, yet the placed clone stays the handler's
    // presentation object.
    EXPECT_EQ(Handler().GetPresentationObject(), clone);
}

// An importer whose steps wait until the test opens their gates: an import waits for its path's
// gate (none: done at once), each unload takes the next gate of UnloadGates (none: the default).
// A path with a null bundle yields nothing.
class GatedImporter : public IAssetBundleImporter {
public:
    explicit GatedImporter(std::shared_ptr<bool> gateOpen) : m_GateOpen(std::move(gateOpen)) {}
    std::map<std::string, std::shared_ptr<Platform::AssetBundle>> Bundles;
    std::map<std::string, std::shared_ptr<bool>> ImportGates;
    std::deque<std::shared_ptr<bool>> UnloadGates;
    bool UnloadFails = false;

    // Yields no template at all. Loads with this importer still succeed, because the bundle comes
    // from ImportAssetBundleOnlyAsync.
    Platform::Task<std::shared_ptr<const Platform::Template>> ImportAssetBundleAsync(std::string, std::string) override {
        co_return nullptr;
    }
    Platform::Task<std::shared_ptr<Platform::AssetBundle>> ImportAssetBundleOnlyAsync(std::string path, std::string) override {
        // at() throws for a path that is not listed, whereas a path listed with a null bundle is
        // an import that ends without a result. The bundle is picked before the wait, so later
        // changes to the map do not touch an import under way.
        std::shared_ptr<Platform::AssetBundle> bundle = Bundles.at(path);
        if (auto gate = ImportGates.find(path); gate != ImportGates.end()) {
            // The coroutine holds its own reference to the flag, so the map may change while it is
            // suspended; the iterator is not used again after a co_await.
            std::shared_ptr<bool> open = gate->second;
            while (!*open) co_await Platform::Yield();
        }
        co_return bundle;
    }
    Platform::Task<void> UnloadAssetBundle(std::shared_ptr<Platform::AssetBundle> bundle) override {
        std::shared_ptr<bool> gate = m_GateOpen;
        if (!UnloadGates.empty()) {
            // Gates are handed out in the order the unloads start, not the order they finish. With
            // the queue {closed, open} the first unload waits while the second overtakes it.
            gate = UnloadGates.front();
            UnloadGates.pop_front();
        }
        // Read before the wait, so flipping UnloadFails later affects only unloads that start
        // after that.
        const bool fails = UnloadFails;
        while (!*gate) co_await Platform::Yield();
        // Thrown before Unload, so a failed unload leaves the bundle loaded.
        if (fails) throw std::runtime_error("the package is in use");
        bundle->Unload(true);
    }

private:
    std::shared_ptr<bool> m_GateOpen;
};

class HandlerOrderTest : public HandlerTest {
protected:
    HandlerOrderTest() {
        // The default gate is open: imports and unloads run straight through unless a test adds
        // gates of its own.
        auto importer = std::make_unique<GatedImporter>(std::make_shared<bool>(true));
        for (const char* name : {"a", "b"}) {
            auto bytes = Platform::BuildPackage(ContentTest::Description(name));
            importer->Bundles[name] = Platform::AssetBundle::LoadFromMemory(std::span<const std::uint8_t>(bytes));
        }
        importer->Bundles["empty"] = nullptr;
        // Taken before the move below, which leaves the local pointer null. The handler owns the
        // importer from then on, so this pointer is good only while the importer lives there.
        m_Importer = importer.get();
        // Setting m_Handler here keeps Handler() from adding a second one with the default
        // importer.
        m_Handler = &m_Root->AddComponent<AssetBundleHandler>(std::unique_ptr<IAssetBundleImporter>(std::move(importer)));
    }
    // Compares whole lines, so the plain loaded event is not counted together with the one ending
    // in " Error".
    std::size_t Count(const std::string& line) const {
        const std::vector<std::string> lines = Lines();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
    GatedImporter* m_Importer = nullptr;
};

TEST_F(HandlerOrderTest, ALateEmptyLoadKeepsThePackageAnotherLoadStored) {
    auto slowGate = std::make_shared<bool>(false);
    m_Importer->ImportGates["empty"] = slowGate;
    auto slow = Handler().LoadAssetBundleAsync(AssetBundleInfo("empty", "presentation", 1));
    // The load of "b" starts after the slow one and finishes while that one still waits at its
    // gate, so the empty result arrives last.
    Platform::RunUntilComplete(Handler().LoadAssetBundleAsync(AssetBundleInfo("b", "presentation", 2)));
    ASSERT_FALSE(slow.IsCompleted());
    *slowGate = true;
    Platform::RunUntilComplete(slow);

    // The late empty load reports its error but must not wipe the package and version 2 that "b"
    // stored in the meantime.
    EXPECT_EQ(Handler().LoadedAssetBundle(), m_Importer->Bundles["b"]);
    EXPECT_EQ(Handler().GetAssetBundleVersion(), 2);
    EXPECT_NE(Handler().InstantiateAssetBundle(glm::vec3(0), glm::quat(1, 0, 0, 0)), nullptr);
    EXPECT_EQ(Count("event ArApp_UIAssetBundleIsNull"), 0u);
    EXPECT_EQ(Count("event ArApp_AssetBundleLoaded Error"), 1u);
}

TEST_F(HandlerOrderTest, AStandaloneClearThatFinishesAfterALaterLoadLeavesItsPackage) {
    Platform::RunUntilComplete(Handler().LoadAssetBundleAsync(AssetBundleInfo("a", "presentation", 1)));
    auto standaloneGate = std::make_shared<bool>(false);
    // The standalone clear starts first and takes the closed gate; the clear that the load of "b"
    // starts takes the open one and gets past it.
    m_Importer->UnloadGates = {standaloneGate, std::make_shared<bool>(true)};
    auto clear = Handler().ClearAssetBundleAsync();
    Platform::RunUntilComplete(Handler().LoadAssetBundleAsync(AssetBundleInfo("b", "presentation", 2)));
    ASSERT_FALSE(clear.IsCompleted());
    *standaloneGate = true;
    Platform::RunUntilComplete(clear);

    // The clear was started for "a", so when it ends late it may drop only "a" and not what is
    // held by then.
    EXPECT_EQ(Handler().LoadedAssetBundle(), m_Importer->Bundles["b"]);
    ASSERT_TRUE(Handler().LoadedAssetBundleInfo());
    EXPECT_EQ(Handler().GetAssetBundleVersion(), 2);
}

TEST_F(HandlerOrderTest, AFailedUnloadIsLoggedAndKeepsItsReferences) {
    Platform::RunUntilComplete(Handler().LoadAssetBundleAsync(AssetBundleInfo("a", "presentation", 1)));
    ASSERT_NE(Handler().InstantiateAssetBundle(glm::vec3(0), glm::quat(1, 0, 0, 0)), nullptr);
    // Held to check below that the very same template survives, not merely that there is one.
    auto heldTemplate = Handler().LoadedTemplate();
    m_Transcript->Clear();
    m_Importer->UnloadFails = true;
    auto clear = Handler().ClearAssetBundleAsync();
    Platform::RunUntilComplete(clear);
    // The handler catches the unload error and logs it, so a caller awaiting the clear sees a
    // normal end.
    EXPECT_FALSE(clear.IsFaulted());
    EXPECT_THAT(Lines(), ElementsAre("I: Clearing asset bundle and AssetBundleRoot children",
                                     "E: <color=red>Unloading asset bundle failed: the package is in use</color>"));
    // The package was not unloaded, so bundle, template and info all have to stay together.
    EXPECT_EQ(Handler().LoadedAssetBundle(), m_Importer->Bundles["a"]);
    EXPECT_EQ(Handler().LoadedTemplate(), heldTemplate);
    ASSERT_TRUE(Handler().LoadedAssetBundleInfo());
    EXPECT_EQ(Handler().GetAssetBundleVersion(), 1);
}

TEST_F(HandlerTest, TheClearThatALoadStartsNeverDropsWhatThatLoadStores) {
    // One flag serves every unload in this test: open for the first load, closed before the
    // second, then opened again.
    auto gate = std::make_shared<bool>(true);
    auto importer = std::make_unique<GatedImporter>(gate);
    for (const char* name : {"a", "b"}) {
        auto bytes = Platform::BuildPackage(ContentTest::Description(name));
        importer->Bundles[name] = Platform::AssetBundle::LoadFromMemory(std::span<const std::uint8_t>(bytes));
    }
    // Copies of the test's own, as the importer and its map move into the handler below.
    auto a = importer->Bundles["a"];
    auto b = importer->Bundles["b"];
    m_Handler = &m_Root->AddComponent<AssetBundleHandler>(std::unique_ptr<IAssetBundleImporter>(std::move(importer)));

    Platform::RunUntilComplete(Handler().LoadAssetBundleAsync(AssetBundleInfo("a", "presentation", 1)));
    ASSERT_EQ(Handler().LoadedAssetBundle(), a);

    *gate = false;
    auto load = Handler().LoadAssetBundleAsync(AssetBundleInfo("b", "presentation", 2));
    // Gives the load several turns without waiting for its end. RunUntilComplete would not return
    // here, since the unload keeps yielding until the gate opens.
    for (int i = 0; i < 5; ++i) Platform::MainThreadQueue::Instance().Drain();
    EXPECT_FALSE(load.IsCompleted()) << "the new package waits for the clear of the old one";
    *gate = true;
    Platform::RunUntilComplete(load);
    EXPECT_FALSE(a->IsLoaded());
    EXPECT_EQ(Handler().LoadedAssetBundle(), b);
    ASSERT_TRUE(Handler().LoadedAssetBundleInfo());
    EXPECT_EQ(Handler().GetAssetBundleVersion(), 2);
    EXPECT_NE(Handler().InstantiateAssetBundle(glm::vec3(0), glm::quat(1, 0, 0, 0)), nullptr);
    const std::vector<std::string> lines = Lines();
    // One event for each of the two loads; the wait in between must not raise another.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "event ArApp_AssetBundleLoaded"), 2);
}

TEST_F(HandlerTest, TheLookupFindsTheActiveHandlerOrReportsNone) {
    EXPECT_EQ(AssetBundleHandler::Instance(), nullptr);
    EXPECT_THAT(Lines(), ElementsAre("E: There needs to be one active AssetBundleHandler script on a GameObject in your scene."));
    // A separate statement fixes the order: as arguments of one comparison, the look-up could be
    // evaluated before the handler is added.
    AssetBundleHandler* const handler = &Handler(); // added before the look-up
    EXPECT_EQ(AssetBundleHandler::Instance(), handler);
}

} // namespace
