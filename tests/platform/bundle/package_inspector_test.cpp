/*
 * Checks InspectPackage against small packages built and loaded in memory, with a registry to
 * which the tests add one component type of their own. A test supplies only the component list of
 * one node; the fixture puts it into a fixed description, builds and loads the package and returns
 * the report. The tests then compare the report's data, its text and its problems. The last one
 * also compares these problems with what loading logs and what cloning returns.
 */
#include "platform/bundle/package_inspector.h"

#include "platform/bundle/package_builder.h"
#include "platform/log/log.h"
#include "platform/scene/component.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Platform;
using nlohmann::json;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Shared by the tests of this process, so a test that reads it has to set it to 0 first.
int g_Woken = 0;

// Has a field of each kind the tests break: a plain value, a reference to a node and a list of
// calls. Its wake-up methods only count, which shows whether component code has run.
class Probe : public Component {
public:
    void Awake() override { ++g_Woken; }
    void OnEnable() override { ++g_Woken; }
    float Speed = 0.0f;
    Ref<SceneObject> Target;
    CallbackList OnDone;
    void SetSpeed(float speed) { Speed = speed; }
};

// A plain struct and not a gtest fixture, so that a loop can make a fresh one for each case.
struct Fixture {
    ComponentRegistry Registry;
    Fixture() {
        // These strings are the names used in the packages' JSON; a name not registered here, such
        // as "Sped", is reported as a problem.
        Registry.Register<Probe>("Probe")
            .Field("Speed", &Probe::Speed)
            .Field("Target", &Probe::Target)
            .Field("OnDone", &Probe::OnDone)
            .Operation("SetSpeed", &Probe::SetSpeed);
    }
    std::shared_ptr<AssetBundle> Load(const json& components) {
        json description = json::parse(R"({
            "name": "pkg",
            "meshes": [{"name": "cube", "type": "box"}],
            "materials": [{"name": "red", "color": [1, 0, 0]}],
            "nodes": [{"name": "Root", "children": [
                {"name": "Child", "tag": "Fx", "active": false, "mesh": "cube", "materials": ["red"]},
                {"name": "Other"}]}]})");
        // The components go on Root/Child, which is inactive, so the tests also show that inactive
        // nodes are inspected. Each entry needs a "type" name, or BuildPackage throws before
        // anything is loaded.
        description["nodes"][0]["children"][0]["components"] = components;
        return AssetBundle::LoadFromMemory(BuildPackage(description));
    }
    // The local bundle goes out of scope on return, and the tests read the report after that.
    PackageReport Inspect(const json& components) {
        auto bundle = Load(components);
        return InspectPackage(*bundle, Registry);
    }
};

} // namespace

TEST(PackageInspector, ListsAssetsNodesAndComponentsOfASoundPackage) {
    Fixture f;
    const PackageReport report = f.Inspect(json::parse(R"([
        {"type": "Probe", "Speed": 2, "Target": "Other",
         "OnDone": [{"target": "Other", "operation": "SetActive", "argument": true},
                    {"target": "Child", "component": "Probe", "operation": "SetSpeed", "argument": 3}]}])"));
    EXPECT_TRUE(report.Ok()) << report.ToText();
    EXPECT_EQ(report.Name, "pkg");
    EXPECT_EQ(report.MeshCount, 1u);
    ASSERT_EQ(report.Assets.size(), 1u);
    const auto& nodes = report.Assets[0].Nodes;
    // A parent comes before its children, in the order of the description: Root, Child, Other.
    ASSERT_EQ(nodes.size(), 3u);
    // Relative to the asset's root, as in the "Target" and "target" values; problem messages write
    // the same node as "Root/Child".
    EXPECT_EQ(nodes[1].Path, "Child");
    EXPECT_EQ(nodes[1].Depth, 1);
    EXPECT_EQ(nodes[1].Mesh, "cube");
    EXPECT_EQ(nodes[1].Materials, std::vector<std::string>{"red"});
    EXPECT_EQ(nodes[1].Components, std::vector<std::string>{"Probe"});
    // The box has 24 vertices and not 8, since each of its 6 faces has 4 corners of its own.
    EXPECT_EQ(report.ToText(), "package \"pkg\": 1 asset, 1 mesh, 1 material\n"
                               "asset \"Root\"\n"
                               "  Root\n"
                               "    Child  tag Fx  (inactive)  mesh cube [red]  components: Probe\n"
                               "    Other\n"
                               "mesh cube\n"
                               "  primitive 0: triangles, 24 vertices\n"
                               "every reference resolves\n");
}

TEST(PackageInspector, EveryBrokenReferenceIsReportedWithItsNodePath) {
    struct Case {
        const char* Name;
        const char* Components;
        const char* Problem;
    };
    // One mistake per case. In the last one Probe and SetSpeed are both registered, but the node
    // "Other" carries no Probe.
    const Case cases[] = {
        {"unknown type", R"([{"type": "NoSuchType"}])", "NoSuchType"},
        {"unknown field", R"([{"type": "Probe", "Sped": 2}])", "Sped"},
        {"unresolved path", R"([{"type": "Probe", "Target": "Nowhere"}])", "Nowhere"},
        {"unknown call target",
         R"([{"type": "Probe", "OnDone": [{"target": "Gone", "operation": "SetActive", "argument": true}]}])", "Gone"},
        {"unknown operation", R"([{"type": "Probe", "OnDone": [{"target": "Other", "operation": "Explode"}]}])", "Explode"},
        {"operation of a missing component",
         R"([{"type": "Probe", "OnDone": [{"target": "Other", "component": "Probe", "operation": "SetSpeed", "argument": 1}]}])",
         "Probe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        const PackageReport report = f.Inspect(json::parse(c.Components));
        EXPECT_FALSE(report.Ok());
        // ElementsAre with one matcher demands exactly one problem, so a mistake that caused a
        // second, follow-on message would fail.
        EXPECT_THAT(report.Problems, ElementsAre(AllOf(HasSubstr("pkg/Root: node \"Root/Child\""), HasSubstr(c.Problem))));
        EXPECT_THAT(report.ToText(), HasSubstr("1 problem:\n  pkg/Root: node \"Root/Child\""));
    }
}

TEST(PackageInspector, BadFieldValuesAreFoundWithoutRunningComponentCode) {
    Fixture f;
    g_Woken = 0;
    const PackageReport report = f.Inspect(json::parse(R"([{"type": "Probe", "Speed": "fast"}])"));
    EXPECT_THAT(report.Problems, ElementsAre(AllOf(HasSubstr("node \"Root/Child\""), HasSubstr("field \"Speed\""))));
    // Covers Awake and OnEnable together: the text "fast" must be found unfit for a float without
    // waking a Probe.
    EXPECT_EQ(g_Woken, 0);
}

// The package's content is checked once when it is loaded: each problem is logged once, however
// often the asset is loaded and cloned, and inspect reports the same list.
TEST(PackageInspector, ContentProblemsAreLoggedOnceAtLoadNotAtEveryClone) {
    Fixture f;
    Runtime runtime(&f.Registry);
    auto bundle = f.Load(json::parse(R"([{"type": "NoSuchType"}, {"type": "Probe", "Target": "Nowhere"}])"));
    // The capture starts after the bundle is loaded but before its asset is, so the two lines must
    // come from the first LoadAsset.
    ScopedLogCapture log;
    auto asset = bundle->LoadAsset("Root");
    ASSERT_NE(asset, nullptr);
    const std::vector<std::string> atLoad = log.Texts();
    ASSERT_EQ(atLoad.size(), 2u);
    EXPECT_THAT(atLoad[0], HasSubstr("pkg/Root: node \"Root/Child\": unknown component type \"NoSuchType\""));
    EXPECT_THAT(atLoad[1], HasSubstr("pkg/Root: node \"Root/Child\": field \"Target\""));

    // If each round logged its two problems again, the log would hold 2 + 3 * 2 = 8 lines instead
    // of 2.
    for (int clone = 0; clone < 3; ++clone) {
        std::vector<LoadError> errors;
        bundle->LoadAsset("Root");
        runtime.ActiveScene().Instantiate(*asset, nullptr, &errors);
        EXPECT_EQ(errors.size(), 2u); // the caller still hears of them
    }
    EXPECT_EQ(log.Texts(), atLoad);
    std::vector<std::string> listed;
    for (const auto& p : InspectPackage(*bundle, f.Registry).Problems) listed.push_back(p);
    // The same texts in the same order, so what inspect lists can be found word for word in the
    // log.
    EXPECT_EQ(listed, atLoad);
}
