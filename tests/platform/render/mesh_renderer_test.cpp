/*
 * Checks how mesh renderers get their mesh and material slots, and who keeps those assets alive.
 * Instantiating a node with a mesh index makes a MeshRenderer whose slots follow the node's
 * material indices; a component entry can fill the slots by index or by name instead. The
 * template's Assets own the meshes and materials, while renderers and MaterialLibrary refer to
 * them without keeping them alive, apart from materials given to MaterialLibrary::Keep. The
 * library is static state shared by the tests, so it is cleared around those that use it.
 */
#include "platform/render/mesh_renderer.h"

#include "platform/render/material_library.h"
#include "platform/render/render_module.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

#include <gtest/gtest.h>

namespace Platform {
namespace {

std::shared_ptr<Material> MakeMaterial(const std::string& name) {
    auto material = std::make_shared<Material>();
    material->Name = name;
    return material;
}

class MeshRendererTest : public ::testing::Test {
protected:
    MeshRendererTest() : m_Scene("", &m_Registry) {
        MaterialLibrary::Clear();
        RenderModule::RegisterComponents(m_Registry);
        m_Template.Source = "package.glb/Statue";
        auto mesh = std::make_shared<Mesh>();
        mesh->Name = "statue";
        m_Template.Assets->Meshes.push_back(mesh);
        m_Template.Assets->Materials = {MakeMaterial("stone"), MakeMaterial("gold")};
        m_Template.Root.Name = "Statue";
        m_Template.Root.MeshIndex = 0;
        // Indices into Assets->Materials, one per slot: {1, 0, 1} reads as gold, stone, gold,
        // which shows both the order and a material used twice.
        m_Template.Root.MaterialIndices = {1, 0, 1};
    }
    ~MeshRendererTest() override { MaterialLibrary::Clear(); }

    static std::vector<std::string> Names(const MeshRenderer& renderer) {
        std::vector<std::string> names;
        for (const auto& material : renderer.SharedMaterials()) names.push_back(material ? material->Name : "<none>");
        return names;
    }

    ComponentRegistry m_Registry;
    Scene m_Scene;
    Template m_Template;
};

TEST_F(MeshRendererTest, ANodeWithAMeshGetsARendererWithItsSlotsInOrder) {
    SceneObject& statue = m_Scene.Instantiate(m_Template);
    const MeshRenderer* renderer = statue.GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->SharedMesh()->Name, "statue");
    EXPECT_EQ(Names(*renderer), (std::vector<std::string>{"gold", "stone", "gold"}));
    EXPECT_TRUE(renderer->IsVisible());
    EXPECT_EQ(MaterialLibrary::Find("gold"), m_Template.Assets->Materials[1]) << "registered for swaps by name";
}

TEST_F(MeshRendererTest, SlotsOfObjectsAndClonesReadEmptyOnceTheAssetsAreDropped) {
    SceneObject& statue = m_Scene.Instantiate(m_Template);
    SceneObject& clone = m_Scene.Instantiate(statue);
    ASSERT_NE(clone.GetComponent<MeshRenderer>(), nullptr) << "the renderer is cloned";
    EXPECT_EQ(Names(*clone.GetComponent<MeshRenderer>()), (std::vector<std::string>{"gold", "stone", "gold"}));

    // The template holds the last owning pointers to the assets. Dropping them leaves three slots
    // in both renderers, with nothing for the slots or the mesh to refer to.
    m_Template.Assets.reset(); // the package is unloaded with its objects
    for (SceneObject* object : {&statue, &clone}) {
        const MeshRenderer& renderer = *object->GetComponent<MeshRenderer>();
        EXPECT_EQ(renderer.MaterialCount(), 3u) << "the slots stay";
        EXPECT_EQ(Names(renderer), (std::vector<std::string>{"<none>", "<none>", "<none>"}));
        EXPECT_EQ(renderer.SharedMesh(), nullptr);
        EXPECT_EQ(renderer.SharedMaterial(), nullptr);
    }
    EXPECT_EQ(MaterialLibrary::Find("gold"), nullptr);
}

TEST_F(MeshRendererTest, ReplacingOneSlotLeavesTheOthersAndOtherRenderers) {
    SceneObject& first = m_Scene.Instantiate(m_Template);
    SceneObject& second = m_Scene.Instantiate(m_Template);
    MeshRenderer& renderer = *first.GetComponent<MeshRenderer>();
    // The edit is made in a local copy; the renderer takes it over when SetMaterials gets the
    // whole list.
    auto slots = renderer.Materials();
    auto marble = MakeMaterial("marble");
    slots[1] = marble;
    renderer.SetMaterials(slots);
    EXPECT_EQ(Names(renderer), (std::vector<std::string>{"gold", "marble", "gold"}));
    EXPECT_EQ(Names(*second.GetComponent<MeshRenderer>()), (std::vector<std::string>{"gold", "stone", "gold"}));
}

TEST_F(MeshRendererTest, FieldsResolveIndicesAndNamesAndReportWhatIsMissing) {
    // Taking the mesh index off the node leaves the component entry below as the source of the
    // renderer.
    m_Template.Root.MeshIndex = -1;
    m_Template.Root.MaterialIndices.clear();
    // Held in a local variable because Register does not keep the material alive; a temporary
    // would be gone before its name is looked up.
    auto shared = MakeMaterial("shared");
    MaterialLibrary::Register(shared);
    m_Template.Root.Components = nlohmann::json::parse(
        R"([{"type": "MeshRenderer", "Mesh": "statue", "Materials": [1, "stone", "shared", 7, "nowhere"], "enabled": false}])");
    std::vector<LoadError> errors;
    SceneObject& statue = m_Scene.Instantiate(m_Template, nullptr, &errors);
    const MeshRenderer& renderer = *statue.GetComponent<MeshRenderer>();
    // A number is an index into the loaded data and a string is a name, which may also come from
    // the library as "shared" does. Items 3 and 4 fail but keep their slots, and both failures are
    // joined into one error for the field.
    EXPECT_EQ(Names(renderer), (std::vector<std::string>{"gold", "stone", "shared", "<none>", "<none>"}));
    EXPECT_FALSE(renderer.IsVisible());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Message, "field \"Materials\": item 3: no material with index 7 in the loaded data (2 there); item 4: no "
                                 "material named \"nowhere\"");
    EXPECT_EQ(errors[0].NodePath, "Statue");
}

TEST_F(MeshRendererTest, ANodeMeshIndexOutsideTheAssetsIsReported) {
    m_Template.Root.MeshIndex = 3;
    m_Template.Root.MaterialIndices = {0, 5};
    std::vector<LoadError> errors;
    SceneObject& statue = m_Scene.Instantiate(m_Template, nullptr, &errors);
    // Each bad index of a node is an error of its own, unlike the joined error of a component
    // field. The renderer is still made, with slot 0 filled and slot 1 empty.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Message, "no mesh with index 3 in the loaded data");
    EXPECT_EQ(errors[1].Message, "no material with index 5 in the loaded data");
    EXPECT_EQ(Names(*statue.GetComponent<MeshRenderer>()), (std::vector<std::string>{"stone", "<none>"}));
}

TEST(MaterialLibrary, TheNewestLiveMaterialOfANameWins) {
    MaterialLibrary::Clear();
    auto older = MakeMaterial("paint");
    auto newer = MakeMaterial("paint");
    MaterialLibrary::Register(older);
    MaterialLibrary::Register(newer);
    EXPECT_EQ(MaterialLibrary::Find("paint"), newer);
    MaterialLibrary::Register(older);
    EXPECT_EQ(MaterialLibrary::Find("paint"), older) << "registering again moves it to the front";
    // This was the last owning pointer to the older material, so its entry expires and Find falls
    // back to the newer one. All then lists that single live material.
    older.reset();
    EXPECT_EQ(MaterialLibrary::Find("paint"), newer) << "a dropped material is skipped";
    EXPECT_EQ(MaterialLibrary::Find("Paint"), nullptr);
    EXPECT_EQ(MaterialLibrary::All().size(), 1u);

    std::weak_ptr<Material> made;
    {
        // The inner scope ends the local ownership, so afterwards the reference taken by Keep is
        // the one left. The weak pointer watches the material without adding another.
        auto runtimeMade = MakeMaterial("made");
        made = runtimeMade;
        MaterialLibrary::Keep(runtimeMade);
    }
    EXPECT_EQ(MaterialLibrary::Find("made"), made.lock()) << "kept alive by the library";
    MaterialLibrary::Clear();
    EXPECT_TRUE(made.expired());
}

} // namespace
} // namespace Platform
