#include "platform/bundle/package_inspector.h"

#include "platform/bundle/package_builder.h"
#include "platform/scene/component.h"
#include "platform/scene/component_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Platform;
using nlohmann::json;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class Probe : public Component {
public:
    float Speed = 0.0f;
    Ref<SceneObject> Target;
    CallbackList OnDone;
    void SetSpeed(float speed) { Speed = speed; }
};

struct Fixture {
    ComponentRegistry Registry;
    Fixture() {
        Registry.Register<Probe>("Probe")
            .Field("Speed", &Probe::Speed)
            .Field("Target", &Probe::Target)
            .Field("OnDone", &Probe::OnDone)
            .Operation("SetSpeed", &Probe::SetSpeed);
    }
    PackageReport Inspect(const json& components) {
        json description = json::parse(R"({
            "name": "pkg",
            "meshes": [{"name": "cube", "type": "box"}],
            "materials": [{"name": "red", "color": [1, 0, 0]}],
            "nodes": [{"name": "Root", "children": [
                {"name": "Child", "tag": "Fx", "active": false, "mesh": "cube", "materials": ["red"]},
                {"name": "Other"}]}]})");
        description["nodes"][0]["children"][0]["components"] = components;
        auto bundle = AssetBundle::LoadFromMemory(BuildPackage(description));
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
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1].Path, "Child");
    EXPECT_EQ(nodes[1].Depth, 1);
    EXPECT_EQ(nodes[1].Mesh, "cube");
    EXPECT_EQ(nodes[1].Materials, std::vector<std::string>{"red"});
    EXPECT_EQ(nodes[1].Components, std::vector<std::string>{"Probe"});
    EXPECT_EQ(report.ToText(), "package \"pkg\": 1 asset, 1 mesh, 1 material\n"
                               "asset \"Root\"\n"
                               "  Root\n"
                               "    Child  tag Fx  (inactive)  mesh cube [red]  components: Probe\n"
                               "    Other\n"
                               "every reference resolves\n");
}

TEST(PackageInspector, EveryBrokenReferenceIsReportedWithItsNodePath) {
    struct Case {
        const char* Name;
        const char* Components;
        const char* Problem;
    };
    const Case cases[] = {
        {"unknown type", R"([{"type": "NoSuchType"}])", "NoSuchType"},
        {"unknown field", R"([{"type": "Probe", "Sped": 2}])", "Sped"},
        {"unresolved path", R"([{"type": "Probe", "Target": "Nowhere"}])", "Nowhere"},
        {"unknown call target", R"([{"type": "Probe", "OnDone": [{"target": "Gone", "operation": "SetActive", "argument": true}]}])",
         "Gone"},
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
        EXPECT_THAT(report.Problems, ElementsAre(AllOf(HasSubstr("pkg/Root: node \"Root/Child\""), HasSubstr(c.Problem))));
        EXPECT_THAT(report.ToText(), HasSubstr("1 problem:\n  pkg/Root: node \"Root/Child\""));
    }
}
