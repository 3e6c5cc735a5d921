/*
 * Builds .glb packages in memory and loads them through AssetBundle, checking what survives the
 * trip, what unloading frees and which bytes are refused. Description() feeds BuildPackage for
 * well-formed packages, while Glb() wraps raw JSON for those the builder would not write. A loaded
 * asset is a tree of template nodes that refer by index into one set of meshes and materials
 * shared by the whole bundle. The unload tests depend on who still owns that set, and on
 * process-wide state: the retained sets and the main thread queue.
 */
#include "platform/bundle/asset_bundle.h"

#include "platform/async/main_thread_queue.h"
#include "platform/bundle/package_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <glm/gtc/epsilon.hpp>

#include <cstring>
#include <fstream>

using namespace Platform;
using nlohmann::json;
using ::testing::HasSubstr;

namespace {

// Chosen to reach the defaults as well as the given values: "stone" has no alpha, "scale" is a
// single number, "Plinth" has no tag and "Spare" names no material. "Plinth" and "Spare" use the
// same mesh, and "Plinth" gives it two materials.
json Description() {
    return json::parse(R"({
      "name": "showroom",
      "meshes": [
        {"name": "plinth", "type": "box", "size": [0.6, 0.9, 0.6]},
        {"name": "ball", "type": "sphere", "radius": 0.25, "segments": 12, "rings": 6}
      ],
      "materials": [
        {"name": "stone", "color": [0.5, 0.5, 0.5]},
        {"name": "gold", "color": [1.0, 0.8, 0.2, 0.5]}
      ],
      "nodes": [
        {"name": "Product", "tag": "Presentation", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
         "components": [{"type": "Layer", "LayerId": 1, "OnEvents": [{"target": "Product/Plinth", "operation": "SetActive", "argument": false}]}],
         "children": [
           {"name": "Plinth", "mesh": "plinth", "materials": ["stone", "gold"]},
           {"name": "Ball", "active": false, "mesh": "ball", "materials": ["gold"], "position": [0, 0.7, 0],
            "children": [{"name": "Shine", "tag": "Fx"}]}
         ]},
        {"name": "Spare", "mesh": "plinth"}
      ]
    })");
}

std::shared_ptr<AssetBundle> Load(const std::vector<std::uint8_t>& bytes, std::string* reason = nullptr) {
    return AssetBundle::LoadFromMemory(bytes, reason);
}

// A .glb around hand-written JSON, for packages the builder would never write.
std::vector<std::uint8_t> Glb(std::string text, std::vector<std::uint8_t> bin = {}) {
    while (text.size() % 4) text += ' ';
    while (bin.size() % 4) bin.push_back(0);
    // Both chunks have been padded to a multiple of four bytes, as glTF requires: the JSON with
    // spaces, which a parser skips, and the binary data with zeros.
    std::vector<std::uint8_t> out{'g', 'l', 'T', 'F'};
    // Writes the low byte first whatever the byte order of the host, as the container format
    // demands.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // 20 is the 12-byte file header plus the 8-byte header of the JSON chunk. A binary chunk adds
    // its own 8: 100 bytes of JSON and 12 of data give 20 + 100 + 8 + 12 = 140.
    const std::uint32_t total = static_cast<std::uint32_t>(20 + text.size() + (bin.empty() ? 0 : 8 + bin.size()));
    u32(2);
    u32(total);
    u32(static_cast<std::uint32_t>(text.size()));
    u32(0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    // The binary chunk is optional and left out altogether when there is no data.
    if (!bin.empty()) {
        u32(static_cast<std::uint32_t>(bin.size()));
        u32(0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
}

// True only if every component is within 1e-5.
bool Near(glm::vec3 a, glm::vec3 b) { return glm::all(glm::epsilonEqual(a, b, 1e-5f)); }

} // namespace

TEST(AssetBundle, BuildThenLoadKeepsTreeExtrasTransformsAndMeshes) {
    const json description = Description();
    std::string reason;
    auto bundle = Load(BuildPackage(description), &reason);
    ASSERT_TRUE(bundle) << reason;
    EXPECT_EQ(bundle->Name(), "showroom");
    // Only the two root nodes are listed; their children are reached through the template's tree.
    EXPECT_EQ(bundle->AssetNames(), (std::vector<std::string>{"Product", "Spare"}));
    EXPECT_TRUE(bundle->IsLoaded());

    auto product = bundle->LoadAsset("Product");
    ASSERT_TRUE(product);
    EXPECT_EQ(product->Source, "showroom/Product");
    const TemplateNode& root = product->Root;
    EXPECT_EQ(root.Name, "Product");
    EXPECT_EQ(root.Tag, "Presentation");
    EXPECT_TRUE(root.Active);
    EXPECT_TRUE(Near(root.Position, {1, 2, 3}));
    EXPECT_TRUE(Near(root.Scale, {2, 2, 2}));
    // 90 degrees about y turns +z towards +x.
    EXPECT_TRUE(Near(root.Rotation * glm::vec3(0, 0, 1), {1, 0, 0}));
    // Component data comes back exactly as described, including the nested event list.
    EXPECT_EQ(root.Components, description["nodes"][0]["components"]);
    // -1 marks a node without a mesh, so it must be checked before it is used as an index.
    EXPECT_EQ(root.MeshIndex, -1);

    ASSERT_EQ(root.Children.size(), 2u);
    const TemplateNode& plinth = root.Children[0];
    const TemplateNode& ball = root.Children[1];
    EXPECT_EQ(plinth.Name, "Plinth");
    // A node described without a tag still gets one, and its component list is an empty array, not
    // null.
    EXPECT_EQ(plinth.Tag, "Untagged");
    EXPECT_TRUE(plinth.Components.is_array() && plinth.Components.empty());
    EXPECT_FALSE(ball.Active);
    ASSERT_EQ(ball.Children.size(), 1u);
    EXPECT_EQ(ball.Children[0].Tag, "Fx");
    EXPECT_EQ(ball.Children[0].MeshIndex, -1);

    const TemplateAssets& assets = *product->Assets;
    ASSERT_GE(plinth.MeshIndex, 0);
    ASSERT_GE(ball.MeshIndex, 0);
    const Mesh& box = *assets.Meshes.at(static_cast<std::size_t>(plinth.MeshIndex));
    EXPECT_EQ(box.Name, "plinth");
    // Six faces with four corners each. Corners are not shared between faces, so that each face
    // can have its own normals. Two triangles a face give the 36 indices.
    EXPECT_EQ(box.Positions.size(), 24u);
    EXPECT_EQ(box.Normals.size(), 24u);
    EXPECT_EQ(box.Indices.size(), 36u) << "two material slots share one geometry";
    // The box is centred on its origin, so the bounds are half the size: 0.6 / 2 = 0.3 and 0.9 / 2
    // = 0.45.
    EXPECT_TRUE(Near(box.BoundsMin, {-0.3f, -0.45f, -0.3f}));
    EXPECT_TRUE(Near(box.BoundsMax, {0.3f, 0.45f, 0.3f}));

    auto materialName = [&](int index) { return assets.Materials.at(static_cast<std::size_t>(index))->Name; };
    ASSERT_EQ(plinth.MaterialIndices.size(), 2u);
    EXPECT_EQ(materialName(plinth.MaterialIndices[0]), "stone");
    EXPECT_EQ(materialName(plinth.MaterialIndices[1]), "gold");
    ASSERT_EQ(ball.MaterialIndices.size(), 1u);
    EXPECT_EQ(assets.Materials.at(static_cast<std::size_t>(ball.MaterialIndices[0]))->Color, glm::vec4(1.0f, 0.8f, 0.2f, 0.5f));
    // The description gave three numbers for this colour; the missing alpha became 1.
    EXPECT_EQ(assets.Materials.at(static_cast<std::size_t>(plinth.MaterialIndices[0]))->Color, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));

    auto spare = bundle->LoadAsset("Spare");
    ASSERT_TRUE(spare);
    ASSERT_EQ(spare->Root.MaterialIndices.size(), 1u);
    // A mesh node without a material list gets one slot with the default material, not an empty
    // list.
    EXPECT_EQ(materialName(spare->Root.MaterialIndices[0]), "Default");
    EXPECT_EQ(spare->Assets, product->Assets) << "one package, one shared set of meshes and materials";

    EXPECT_EQ(bundle->LoadAsset("Nope"), nullptr);
    EXPECT_EQ(bundle->LoadAsset("Plinth"), nullptr) << "only root nodes are assets";
    // Product and Spare. The two failed lookups are not counted.
    EXPECT_EQ(bundle->AssetLoadCount(), 2u);
}

TEST(AssetBundle, PrimitivesFaceOutwards) {
    const json description = json::parse(R"({
      "meshes": [{"name": "box", "type": "box", "size": [1, 2, 3]},
                 {"name": "plane", "type": "plane", "size": [2, 4]},
                 {"name": "sphere", "type": "sphere", "radius": 1.5}],
      "nodes": [{"name": "box", "mesh": "box"}, {"name": "plane", "mesh": "plane"}, {"name": "sphere", "mesh": "sphere"}]
    })");
    auto bundle = Load(BuildPackage(description));
    ASSERT_TRUE(bundle);
    // The asset names match the mesh names, so one loop covers the three primitive types.
    for (const std::string name : {"box", "plane", "sphere"}) {
        SCOPED_TRACE(name);
        auto asset = bundle->LoadAsset(name);
        const Mesh& mesh = *asset->Assets->Meshes.at(static_cast<std::size_t>(asset->Root.MeshIndex));
        ASSERT_EQ(mesh.Indices.size() % 3, 0u);
        ASSERT_FALSE(mesh.Indices.empty());
        for (std::size_t t = 0; t < mesh.Indices.size(); t += 3) {
            const glm::vec3 a = mesh.Positions[mesh.Indices[t]], b = mesh.Positions[mesh.Indices[t + 1]],
                            c = mesh.Positions[mesh.Indices[t + 2]];
            // The cross product of two edges points to the side from which the corners run
            // counter-clockwise. A positive dot product with the stored normal means that winding
            // and lighting agree on which side is outside.
            const glm::vec3 face = glm::cross(b - a, c - a);
            // Checked first, because a triangle without area gives a zero vector that says nothing
            // about its direction. The rows at a sphere's poles are where such triangles easily
            // arise.
            ASSERT_GT(glm::length(face), 0.0f) << "degenerate triangle " << t / 3;
            ASSERT_GT(glm::dot(face, mesh.Normals[mesh.Indices[t]]), 0.0f) << "triangle " << t / 3 << " is wound inwards";
        }
        if (name == "sphere") {
            for (const auto& p : mesh.Positions) ASSERT_NEAR(glm::length(p), 1.5f, 1e-5f);
        }
    }
    // Meshes keep the order of the description, so index 1 is the plane. Its 2 x 4 size lies along
    // x and z, giving half extents of 1 and 2 at height 0.
    EXPECT_TRUE(Near(bundle->LoadAsset("plane")->Assets->Meshes[1]->BoundsMax, {1, 0, 2}));
}

// Unloading with objects clears the shared set itself. The meshes die although the template still
// holds a pointer to that set, so code that keeps a mesh index must expect the lists to be empty.
TEST(AssetBundle, UnloadWithObjectsEmptiesTheSharedMeshesAndMaterials) {
    auto bundle = Load(BuildPackage(Description()));
    ASSERT_TRUE(bundle);
    auto product = bundle->LoadAsset("Product");
    // What a live clone holds: weak references.
    std::weak_ptr<Mesh> mesh = product->Assets->Meshes.at(0);
    std::weak_ptr<Material> material = product->Assets->Materials.at(0);

    bundle->Unload(true);
    EXPECT_FALSE(bundle->IsLoaded());
    EXPECT_EQ(bundle->LoadAsset("Product"), nullptr);
    EXPECT_TRUE(bundle->AssetNames().empty());
    EXPECT_TRUE(product->Assets->Meshes.empty());
    EXPECT_TRUE(product->Assets->Materials.empty());
    EXPECT_TRUE(mesh.expired());
    EXPECT_TRUE(material.expired());
    EXPECT_EQ(product->Root.Children.size(), 2u) << "the template's node data itself stays readable";
    bundle->Unload(true); // a second unload is harmless
}

TEST(AssetBundle, UnloadWithoutObjectsKeepsWhatWasLoaded) {
    // Clears sets retained by earlier tests in this process, otherwise the count of 1 below would
    // not hold.
    AssetBundle::UnloadUnusedAssets();
    auto bundle = Load(BuildPackage(Description()));
    std::weak_ptr<Mesh> mesh;
    {
        auto product = bundle->LoadAsset("Product");
        mesh = product->Assets->Meshes.at(0);
        // Closes the bundle for new loads but leaves alone what has already been handed out.
        bundle->Unload(false);
        EXPECT_FALSE(bundle->IsLoaded());
        EXPECT_EQ(bundle->LoadAsset("Product"), nullptr);
        EXPECT_FALSE(product->Assets->Meshes.empty());
    }
    // Template and bundle are both gone now, so the retained set is what keeps the mesh alive
    // until unused assets are unloaded.
    bundle.reset();
    EXPECT_FALSE(mesh.expired()) << "clones keep their meshes after the template and bundle are gone";
    EXPECT_EQ(AssetBundle::RetainedAssetSets(), 1u);
    AssetBundle::UnloadUnusedAssets();
    EXPECT_TRUE(mesh.expired());
}

TEST(AssetBundle, UnloadOffTheMainThreadEmptiesTheSharedSetsOnTheMainThread) {
    auto bundle = Load(BuildPackage(Description()));
    auto product = bundle->LoadAsset("Product");
    // Empties the shared queue first, so that the one item counted below is the one posted by
    // Unload.
    MainThreadQueue::Instance().Drain();
    // Joined before anything is read, so the checks below race with nothing.
    std::thread([&] { bundle->Unload(true); }).join();
    EXPECT_FALSE(product->Assets->Meshes.empty()) << "the shared sets are not touched off the main thread";
    // The clearing was posted as a single item. Until the main thread drains the queue, the meshes
    // remain readable there.
    EXPECT_EQ(MainThreadQueue::Instance().Drain(), 1u);
    EXPECT_TRUE(product->Assets->Meshes.empty()) << "emptied by the main thread's next drain";
}

// Each row breaks one thing and names a part of the message it must produce. Checking the text as
// well as the null result shows that the package was refused for the intended cause and not for
// some earlier one.
TEST(AssetBundle, InvalidBytesGiveNothingWithAReason) {
    const std::vector<std::uint8_t> good = BuildPackage(Description());
    auto withText = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    auto corrupted = good;
    // The JSON starts at byte 20, after the file header and the chunk header, so this hits its
    // fifth character.
    corrupted[24] = '#'; // inside the JSON chunk
    auto badMagic = good;
    badMagic[0] = 'x';
    auto longerThanItIs = good;
    longerThanItIs[8] += 16; // total length beyond the bytes
    // Complete, balanced JSON: 200 nested arrays exceed the limit of 64, so depth alone is the
    // reason for refusing it.
    std::string deep = R"({"asset":{"version":"2.0"},"extras":)";
    for (int i = 0; i < 200; ++i) deep += "[";
    for (int i = 0; i < 200; ++i) deep += "]";
    deep += "}";
    // Shared opening for the rows below: a valid header and one scene whose only root is node 0.
    const std::string node = R"("asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}])";

    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        const char* Reason;
    };
    // In "loop", node 1 is a child of both node 0 and node 2, so the cycle is caught by the rule
    // of one parent; listing a child twice breaks the same rule. The accessor row asks for 100
    // vectors of 12 bytes from a view of 12 bytes. The index row reads its 12 bytes once as one
    // vertex and once as the indices 0, 7 and 0, and 7 is beyond that single vertex.
    const Case cases[] = {
        {"empty", {}, "not a glTF binary package"},
        {"text", withText("just some text that is long enough to look at"), "Invalid magic"},
        {"bad magic", badMagic, "Invalid magic"},
        {"corrupt JSON", corrupted, "not a glTF binary package"},
        {"length past the end", longerThanItIs, "not a glTF binary package"},
        {"deep nesting", Glb(deep), "nested deeper than 64"},
        {"child out of range", Glb("{" + node + R"(,"nodes":[{"name":"a","children":[5]}]})"), "child 5 does not exist"},
        {"two parents", Glb("{" + node + R"(,"nodes":[{"name":"a","children":[1,1]},{"name":"b"}]})"), "more than one parent"},
        {"loop",
         Glb("{" + node + R"(,"nodes":[{"name":"a","children":[1]},{"name":"b","children":[2]},{"name":"c","children":[1]}]})"),
         "more than one parent"},
        {"scene node out of range", Glb(R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[3]}]})"),
         "scene node 3 does not exist"},
        {"mesh out of range", Glb("{" + node + R"(,"nodes":[{"name":"a","mesh":2}]})"), "mesh 2 does not exist"},
        {"bad tag", Glb("{" + node + R"(,"nodes":[{"name":"a","extras":{"tag":5}}]})"), "\"tag\" must be a string"},
        {"bad active", Glb("{" + node + R"(,"nodes":[{"name":"a","extras":{"active":"yes"}}]})"),
         "\"active\" must be true or false"},
        {"component without type", Glb("{" + node + R"(,"nodes":[{"name":"a","extras":{"components":[{"LayerId":1}]}}]})"),
         "component 0 must be an object with a \"type\" name"},
        // A package must not be able to read files of the device.
        {"external buffer", Glb(R"({"asset":{"version":"2.0"},"buffers":[{"uri":"/etc/hostname","byteLength":4}]})"),
         "not a glTF binary package"},
        {"accessor past its view",
         Glb(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"a","mesh":0}],
                 "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
                 "accessors":[{"bufferView":0,"componentType":5126,"count":100,"type":"VEC3"}],
                 "bufferViews":[{"buffer":0,"byteLength":12}],"buffers":[{"byteLength":12}]})",
             std::vector<std::uint8_t>(12, 0)),
         "runs past its buffer view"},
        {"index past the last vertex",
         Glb(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"a","mesh":0}],
                 "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
                 "accessors":[{"bufferView":0,"componentType":5126,"count":1,"type":"VEC3"},
                              {"bufferView":0,"componentType":5125,"count":3,"type":"SCALAR"}],
                 "bufferViews":[{"buffer":0,"byteLength":12}],"buffers":[{"byteLength":12}]})",
             std::vector<std::uint8_t>{0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}),
         "past the last vertex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string reason;
        EXPECT_EQ(Load(c.Bytes, &reason), nullptr);
        EXPECT_THAT(reason, HasSubstr(c.Reason));
    }
}

// Cuts the package at each length from 0 up to one byte short of the whole, so the end falls
// inside every header and chunk in turn. The full package is loaded first to show that the cut is
// the only cause of failure.
TEST(AssetBundle, EveryTruncationGivesNothing) {
    const std::vector<std::uint8_t> good = BuildPackage(Description());
    ASSERT_TRUE(Load(good));
    for (std::size_t length = 0; length < good.size(); ++length) {
        std::vector<std::uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        std::string reason;
        ASSERT_EQ(Load(prefix, &reason), nullptr) << "truncated to " << length << " of " << good.size() << " bytes";
        ASSERT_FALSE(reason.empty());
    }
}

TEST(AssetBundle, ForeignGltfWithMatrixAndNoIndicesLoads) {
    // Written by another tool: a matrix transform, no indices, extras that are not ours.
    std::vector<std::uint8_t> bin(36);
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(bin.data(), triangle, sizeof triangle);
    // glTF stores matrices by column, so the last four numbers carry the translation (5, 6, 7) and
    // the diagonal the scale of 2. The extras are a plain string where our own packages have an
    // object, and that must be ignored, not refused.
    auto bytes = Glb(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"name":"x","nodes":[0]}],
        "nodes":[{"name":"tri","mesh":0,"extras":"a note","matrix":[2,0,0,0, 0,2,0,0, 0,0,2,0, 5,6,7,1]}],
        "meshes":[{"name":"m","primitives":[{"attributes":{"POSITION":0}}]}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],
        "bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36}]})",
                     bin);
    std::string reason;
    auto bundle = Load(bytes, &reason);
    ASSERT_TRUE(bundle) << reason;
    auto tri = bundle->LoadAsset("tri");
    EXPECT_TRUE(Near(tri->Root.Position, {5, 6, 7}));
    EXPECT_TRUE(Near(tri->Root.Scale, {2, 2, 2}));
    const Mesh& mesh = *tri->Assets->Meshes[0];
    // Without indices the vertices are taken in order, three to a triangle, so users of a mesh can
    // rely on an index list.
    EXPECT_EQ(mesh.Indices, (std::vector<std::uint32_t>{0, 1, 2}));
    // Missing normals are not computed, so code that reads them has to cope with an empty list.
    EXPECT_TRUE(mesh.Normals.empty());
    ASSERT_EQ(tri->Root.MaterialIndices.size(), 1u);
    EXPECT_EQ(tri->Assets->Materials.at(static_cast<std::size_t>(tri->Root.MaterialIndices[0]))->Name, "Default");
}
