// glTF as real tools write it: a model run through Debian's gltfpack at test time (quantized,
// meshopt-compressed, unquantized), and the hand-written shapes those tools produce (Draco
// without buffer views, quantized 8/16-bit attributes, sparse accessors, strips, fans, lines
// and points). Each loads with the same positions as its source within the quantization step;
// what cannot be right is refused naming the accessor or the field.

#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/gltf_json_types.h"

#include "gltf_writer.h"
#include "platform/log/log.h"
#include "tests/support/run_viewer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <webp/encode.h>

#ifdef ORVANTO_HAS_DRACO
#include <draco/compression/encode.h>
#include <draco/mesh/triangle_soup_mesh_builder.h>
#endif

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <type_traits>

using namespace Platform;
using namespace BundleTest;
using nlohmann::json;
using ::testing::HasSubstr;
using TestSupport::TempFolder;

namespace {

// Loads from memory under a file name, which a package falls back on if its scene has none. On
// failure the result is null and reason holds the message.
std::shared_ptr<AssetBundle> LoadForms(const std::vector<std::uint8_t>& bytes, std::string& reason) {
    return AssetBundle::LoadFromMemory(bytes, &reason, "forms.glb");
}

// Every triangle corner of the package's whole-scene asset in world space, node transforms
// applied (quantizers move the dequantization into them).
std::vector<glm::vec3> WorldCorners(AssetBundle& bundle, std::size_t* lines = nullptr, std::size_t* points = nullptr) {
    std::vector<glm::vec3> out;
    auto t = bundle.LoadAsset(bundle.Name());
    // A missing asset gives an empty list, which the callers' size checks then catch.
    if (!t) return out;
    const auto& meshes = t->Assets->Meshes;
    // A std::function, because the lambda calls itself for the children and needs a name it can
    // capture.
    std::function<void(const TemplateNode&, const glm::mat4&)> walk = [&](const TemplateNode& node, const glm::mat4& parent) {
        // Scale first, then rotation, then translation, then the parent, as glTF defines a node's
        // transform. Another order would misplace the corners of a node that is both turned and
        // unevenly scaled.
        const glm::mat4 m = parent * glm::translate(glm::mat4(1.0f), node.Position) * glm::mat4_cast(node.Rotation) *
                            glm::scale(glm::mat4(1.0f), node.Scale);
        if (node.MeshIndex >= 0) {
            const Mesh& mesh = *meshes[static_cast<std::size_t>(node.MeshIndex)];
            // One corner for each index, so a vertex shared by several triangles appears several
            // times. This makes the number of corners independent of how a tool splits or merges
            // vertices.
            for (std::uint32_t i : mesh.Indices) out.push_back(glm::vec3(m * glm::vec4(mesh.Positions[i], 1.0f)));
            // Adds to the caller's counters, which must therefore start at zero.
            if (lines) *lines += mesh.LineIndices.size();
            if (points) *points += mesh.PointIndices.size();
        }
        for (const auto& child : node.Children) walk(child, m);
    };
    walk(t->Root, glm::mat4(1.0f));
    return out;
}

// The largest distance from a point of `a` to the nearest point of `b`.
float Farthest(const std::vector<glm::vec3>& a, std::vector<glm::vec3> b) {
    // `b` in x order, searched from `p`'s x outwards only as far as the nearest point found yet.
    std::sort(b.begin(), b.end(), [](const glm::vec3& l, const glm::vec3& r) { return l.x < r.x; });
    float worst = 0.0f;
    // If the first list is empty the result is 0, which looks like a perfect match, and the
    // measure works in one direction. Callers should compare the sizes and call it both ways
    // round.
    for (const glm::vec3& p : a) {
        float best = std::numeric_limits<float>::max();
        const auto at = std::lower_bound(b.begin(), b.end(), p.x, [](const glm::vec3& q, float x) { return q.x < x; });
        // The distance between two points is at least their difference in x. Once a point 0.3 away
        // is known, the walk can stop at the first one whose x differs by 0.3 or more, as those
        // behind it differ even more.
        for (auto it = at; it != b.end() && it->x - p.x < best; ++it) best = std::min(best, glm::length(p - *it));
        // The same walk to the left. It looks at the element before the iterator and steps back
        // inside the body, so it never reads in front of the first element.
        for (auto it = at; it != b.begin() && p.x - (it - 1)->x < best;) {
            --it;
            best = std::min(best, glm::length(p - *it));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

// A wavy 24 x 24 terrain with normals and texture coordinates under a moved, turned and scaled
// node, and a small box mesh beside it: the kind of model an author exports and then optimizes.
GltfFile Terrain() {
    GltfFile file;
    // 24 x 24 gives 576 vertices, so the highest index, 575, fits the 16-bit indices, and 23 x 23
    // cells of two triangles give 1058 triangles.
    constexpr int n = 24;
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uvs;
    std::vector<std::uint16_t> indices;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            positions.emplace_back(x * 0.5f, std::sin(x * 0.4f) * std::cos(y * 0.3f), y * 0.5f);
            // Normalized, because a loaded mesh whose normals are not of unit length causes a log
            // line.
            normals.push_back(glm::normalize(glm::vec3(-0.4f * std::cos(x * 0.4f), 1.0f, 0.3f * std::sin(y * 0.3f))));
            // Divides by n - 1 so that the last row and column reach exactly 1.
            uvs.emplace_back(x / float(n - 1), y / float(n - 1));
        }
    // Stops one short in both directions, because each cell reaches to the next column and the
    // next row.
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const auto i = static_cast<std::uint16_t>(y * n + x);
            // Two triangles for each cell, both wound counter-clockwise seen from above. The first
            // cell gives 0, 24, 1 and 1, 24, 25.
            indices.insert(indices.end(), {i, static_cast<std::uint16_t>(i + n), static_cast<std::uint16_t>(i + 1),
                                           static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + n),
                                           static_cast<std::uint16_t>(i + n + 1)});
        }
    // Starts with bounds turned inside out, so that the first position replaces both.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (auto& p : positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
    const int pos = file.Accessor(file.View(positions), k_Float, positions.size(), "VEC3");
    // glTF requires min and max on the accessor of POSITION, and an outside tool may rely on them.
    file.Json["accessors"][pos]["min"] = {lo.x, lo.y, lo.z};
    file.Json["accessors"][pos]["max"] = {hi.x, hi.y, hi.z};
    const int nor = file.Accessor(file.View(normals), k_Float, normals.size(), "VEC3");
    const int uv = file.Accessor(file.View(uvs), k_Float, uvs.size(), "VEC2");
    const int idx = file.Accessor(file.View(indices), k_UShort, indices.size(), "SCALAR");
    // The box has positions and indices only, so the tool also meets a mesh without normals or
    // texture coordinates.
    std::vector<glm::vec3> box = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    std::vector<std::uint16_t> boxIndices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                             3, 6, 2, 3, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};
    const int boxPos = file.Accessor(file.View(box), k_Float, box.size(), "VEC3");
    file.Json["accessors"][boxPos]["min"] = {0, 0, 0};
    file.Json["accessors"][boxPos]["max"] = {1, 1, 1};
    const int boxIdx = file.Accessor(file.View(boxIndices), k_UShort, boxIndices.size(), "SCALAR");
    file.Json["materials"] = json::array(
        {{{"name", "Ground"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.4, 0.6, 0.3, 1}}}}}, {{"name", "Stone"}}});
    file.Json["meshes"] = json::array(
        {{{"name", "Terrain"},
          {"primitives",
           json::array(
               {{{"attributes", {{"POSITION", pos}, {"NORMAL", nor}, {"TEXCOORD_0", uv}}}, {"indices", idx}, {"material", 0}}})}},
         {{"name", "Box"},
          {"primitives", json::array({{{"attributes", {{"POSITION", boxPos}}}, {"indices", boxIdx}, {"material", 1}}})}}});
    // Land is turned by 45 degrees about y: 0.3827 and 0.9239 are the sine and cosine of 22.5
    // degrees. Its uneven scale makes mistakes in the order of transforms visible. Model comes
    // last, as node 2, and names the other two as children.
    file.Json["nodes"] = json::array({{{"name", "Land"},
                                       {"mesh", 0},
                                       {"translation", {1.0, -2.0, 0.5}},
                                       {"rotation", {0.0, 0.38268343, 0.0, 0.92387953}},
                                       {"scale", {2.0, 1.0, 2.0}}},
                                      {{"name", "Rock"}, {"mesh", 1}, {"translation", {-3.0, 0.0, 4.0}}},
                                      {{"name", "Model"}, {"children", {0, 1}}}});
    file.Json["scenes"] = json::array({{{"name", "Valley"}, {"nodes", {2}}}});
    file.Json["scene"] = 0;
    return file;
}

// Stream buffer iterators copy the bytes unchanged, where formatted reading would skip white
// space. A file that can't be opened gives an empty list, which then fails to load.
std::vector<std::uint8_t> ReadPacked(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// gltfpack's outputs of one model, written now: each loads, and its triangles' corners lie where
// the source's do, within the quantization step (positions quantized to 14 bits by default).
TEST(GltfForms, GltfpackOutputsLoadWithTheSourcesPositions) {
    // The tool is an outside program, so its absence skips the test instead of failing it.
    if (!std::filesystem::exists("/usr/bin/gltfpack")) GTEST_SKIP() << "gltfpack is not installed (scripts/install-deps)";
    TempFolder folder("orvanto-gltfpack");
    const std::vector<std::uint8_t> sourceBytes = Terrain().Glb();
    const auto source = folder.Write("valley.glb", std::string(sourceBytes.begin(), sourceBytes.end()));
    std::string reason;
    // The source goes through the same loader, so the comparison is between two loaded packages
    // and covers node transforms on both sides.
    auto reference = LoadForms(sourceBytes, reason);
    ASSERT_NE(reference, nullptr) << reason;
    const std::vector<glm::vec3> expected = WorldCorners(*reference);
    // 1058 terrain triangles and 12 of the box, three corners each: 3210. Checking this first
    // keeps an empty reference from matching anything.
    ASSERT_EQ(expected.size(), (23u * 23u * 2u + 12u) * 3u);
    // The scene spans about 30 units: a 14-bit step is under 0.002 of it; a few steps of slack
    // cover the node transforms gltfpack folds in.
    struct Case {
        const char* Options;
        // In world units. For a span of 30 a 14-bit step is 30 / 16384, about 0.0018, so 0.004
        // allows a little over two steps; the unquantized output gets just rounding error.
        float Tolerance;
        const char* Extension; // one the output must use, to know the case tests what it says
    };
    const Case cases[] = {
        {"", 0.004f, "KHR_mesh_quantization"},
        {"-c", 0.004f, "EXT_meshopt_compression"},
        {"-cc", 0.004f, "EXT_meshopt_compression"},
        {"-noq", 1e-4f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("gltfpack ") + c.Options);
        // The options become part of the file name, as in packed-cc.glb, so the runs don't
        // overwrite one another.
        const std::string out = folder.File(std::string("packed") + c.Options + ".glb");
        const auto run = TestSupport::RunCommand("/usr/bin/gltfpack -i " + TestSupport::ShellQuote(source.string()) + " -o " +
                                                 TestSupport::ShellQuote(out) + " " + c.Options);
        ASSERT_EQ(run.Status, 0) << run.Output;
        const std::vector<std::uint8_t> packed = ReadPacked(out);
        // The JSON chunk of a .glb is plain text, so the name of an extension can be found by
        // searching the raw bytes.
        const std::string text(packed.begin(), packed.end());
        // The unquantized run names no extension, and a null pointer must not reach the matcher.
        if (c.Extension) {
            EXPECT_THAT(text, HasSubstr(c.Extension));
        }
        auto bundle = LoadForms(packed, reason);
        ASSERT_NE(bundle, nullptr) << reason;
        const std::vector<glm::vec3> corners = WorldCorners(*bundle);
        // The tool may reorder the triangles, so corners can't be compared one by one, but none
        // may be lost or added.
        EXPECT_EQ(corners.size(), expected.size());
        const float farthest = Farthest(corners, expected);
        // Writes the measured distance into the test's report, so that a drift towards the
        // tolerance can be seen before it fails.
        RecordProperty(std::string("farthest") + c.Options, std::to_string(farthest));
        EXPECT_LE(farthest, c.Tolerance);
        // The other direction finds parts of the source that the output lacks; the first finds
        // output that lies away from the source.
        EXPECT_LE(Farthest(expected, corners), c.Tolerance);
    }
}

namespace {

// One mesh of one primitive under one node, from the given attributes (accessor indices).
GltfFile OnePrimitive(GltfFile file, const json& attributes, int indices = -1, int mode = -1) {
    // Works on its own copy of the file and returns it, so callers assign the result back.
    // Accessors and binary data stay, while meshes, nodes and scenes are replaced; anything added
    // to those earlier is lost.
    json primitive = {{"attributes", attributes}};
    // A negative argument leaves the field out. glTF then takes the vertices in order, and draws
    // triangles if there is no mode.
    if (indices >= 0) primitive["indices"] = indices;
    if (mode >= 0) primitive["mode"] = mode;
    // The names "m" and, for the scene, "shape" turn up in the messages the tests expect.
    file.Json["meshes"] = json::array({{{"name", "m"}, {"primitives", json::array({primitive})}}});
    file.Json["nodes"] = json::array({{{"name", "n"}, {"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"name", "shape"}, {"nodes", {0}}}});
    return file;
}

// glTF's component type codes for signed 8-bit and signed 16-bit integers.
constexpr int k_Byte = 5120, k_Short = 5122;

// Returns a reference into the bundle, so the bundle must be kept alive. It takes the first mesh
// without checking that there is just one.
const Mesh& OnlyMesh(const std::shared_ptr<AssetBundle>& bundle) { return *bundle->Assets()->Meshes.at(0); }

} // namespace

// KHR_mesh_quantization's shapes: 16-bit positions (not normalized, the node scales them), 8-bit
// normalized normals and tangents, 16-bit normalized texture coordinates; 8-bit indices.
TEST(GltfForms, QuantizedAttributesReadAsTheirValues) {
    GltfFile file;
    std::vector<std::int16_t> pos = {0, 0, 0, 0, 0, 100, 0, 0, -200, 300, 0, 0}; // VEC3 padded to 8 bytes
    // Three bytes for each normal and one of padding; 127 is 1 and -127 is -1 once normalized.
    std::vector<std::int8_t> nor = {0, 127, 0, 0, 0, -127, 0, 0, 0, 0, 127, 0};
    // The fourth component is the handedness of the tangent frame, so its sign must survive: -127
    // comes back as -1.
    std::vector<std::int8_t> tan = {127, 0, 0, 127, 0, 127, 0, -127, 127, 0, 0, 127};
    std::vector<std::uint16_t> uv = {0, 65535, 65535, 0, 32768, 32768};
    // Three indices and a byte of padding; the accessor's count of 3 keeps the last one from being
    // read.
    std::vector<std::uint8_t> idx = {0, 1, 2, 0};
    const int p = file.Accessor(file.View(pos, 8), k_Short, 3, "VEC3");
    const int n = file.Accessor(file.View(nor, 4), k_Byte, 3, "VEC3");
    const int t = file.Accessor(file.View(tan), k_Byte, 3, "VEC4");
    const int u = file.Accessor(file.View(uv), k_UShort, 3, "VEC2");
    const int i = file.Accessor(file.View(idx), k_UByte, 3, "SCALAR");
    // Positions are left out on purpose: they keep their integer values, and the node's scale
    // brings them to size.
    for (int a : {n, t, u}) file.Json["accessors"][a]["normalized"] = true;
    file = OnePrimitive(file, {{"POSITION", p}, {"NORMAL", n}, {"TANGENT", t}, {"TEXCOORD_0", u}}, i);
    file.Json["nodes"][0]["scale"] = {0.01, 0.01, 0.01};
    file.Json["extensionsUsed"] = file.Json["extensionsRequired"] = {"KHR_mesh_quantization"};
    std::string reason;
    auto bundle = LoadForms(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    const Mesh& mesh = OnlyMesh(bundle);
    // The mesh holds the values before the node's transform, hence 100 and not 1.
    EXPECT_EQ(mesh.Positions, (std::vector<glm::vec3>{{0, 0, 0}, {0, 100, 0}, {-200, 300, 0}}));
    EXPECT_EQ(mesh.Normals, (std::vector<glm::vec3>{{0, 1, 0}, {0, -1, 0}, {0, 0, 1}}));
    EXPECT_EQ(mesh.Tangents[1], glm::vec4(0, 1, 0, -1));
    // 32768 / 65535 is a little more than a half, so this one is compared with a tolerance.
    EXPECT_NEAR(mesh.TexCoords[2].x, 0.5f, 1e-4f);
    EXPECT_EQ(mesh.TexCoords[0], glm::vec2(0, 1));
    EXPECT_EQ(mesh.Indices, (std::vector<std::uint32_t>{0, 1, 2}));
    std::size_t lines = 0;
    const std::vector<glm::vec3> world = WorldCorners(*bundle, &lines);
    // The third vertex has y = 300, and the node's scale of 0.01 makes it 3.
    EXPECT_NEAR(world[2].y, 3.0f, 1e-5f);
}

// Every value of each integer type, normalized or not, in padded three-component elements (as
// gltfpack writes positions) and tight two-component ones: each converts as one multiplication
// (at least -1 for normalized signed values), whichever vector loop the processor runs.
TEST(GltfForms, EveryQuantizedValueConvertsAsItsScaledValue) {
    // The first argument is there for its type alone. Since the checks run inside a lambda, a
    // failed ASSERT leaves this combination and the loop goes on with the next.
    auto check = [](auto type, int componentType, bool normalized) {
        using C = decltype(type);
        SCOPED_TRACE(fmt::format("component type {}, {}normalized", componentType, normalized ? "" : "not "));
        constexpr int k_Values = 1 << (8 * sizeof(C));
        // Rounded up so that three components for each element cover the whole range: 86 elements
        // hold 258 numbers for the 256 values of an 8-bit type, and 21846 hold 65538 for 65536.
        constexpr std::size_t k_Elements = (k_Values + 2) / 3;
        // Counts up from the type's lowest value and wraps round. For signed 8 bits, 0 gives -128,
        // 255 gives 127 and 256 starts again at -128.
        auto value = [](std::size_t i) { return static_cast<C>(std::numeric_limits<C>::min() + static_cast<int>(i % k_Values)); };
        std::vector<C> padded, tight;
        for (std::size_t e = 0; e < k_Elements; ++e) {
            for (std::size_t c = 0; c < 3; ++c) padded.push_back(value(e * 3 + c));
            padded.push_back(std::numeric_limits<C>::max()); // the padding, never read
            for (std::size_t c = 0; c < 2; ++c) tight.push_back(value(e * 2 + c));
        }
        GltfFile file;
        // The stride is four components although the accessor declares three, which is what makes
        // the fourth a gap.
        const int p = file.Accessor(file.View(padded, 4 * sizeof(C)), componentType, k_Elements, "VEC3");
        const int u = file.Accessor(file.View(tight), componentType, k_Elements, "VEC2");
        if (normalized) file.Json["accessors"][p]["normalized"] = file.Json["accessors"][u]["normalized"] = true;
        file = OnePrimitive(file, {{"POSITION", p}, {"TEXCOORD_0", u}});
        file.Json["extensionsUsed"] = file.Json["extensionsRequired"] = {"KHR_mesh_quantization"};
        std::string reason;
        auto bundle = LoadForms(file.Glb(), reason);
        ASSERT_NE(bundle, nullptr) << reason;
        const Mesh& mesh = OnlyMesh(bundle);
        ASSERT_EQ(mesh.Positions.size(), k_Elements);
        ASSERT_EQ(mesh.TexCoords.size(), k_Elements);
        const float scale = normalized ? 1.0f / static_cast<float>(std::numeric_limits<C>::max()) : 1.0f;
        // Signed types reach one step lower than their highest value mirrored: -128 / 127 is about
        // -1.008 and must become -1. In the other cases the limit is so low that it changes
        // nothing.
        const float lowest = normalized && std::is_signed_v<C> ? -1.0f : -std::numeric_limits<float>::max();
        // Multiplies by the reciprocal as the loader is expected to. The comparison below is
        // exact, and a division could differ in the last bit.
        auto expected = [&](std::size_t i) { return std::max(static_cast<float>(value(i)) * scale, lowest); };
        std::size_t wrong = 0;
        for (std::size_t e = 0; e < k_Elements; ++e) {
            // The counter goes up for each mismatch, but just the first five are printed, so one
            // broken conversion doesn't flood the output with thousands of lines.
            for (glm::length_t c = 0; c < 3; ++c)
                if (mesh.Positions[e][c] != expected(e * 3 + static_cast<std::size_t>(c)) && wrong++ < 5)
                    ADD_FAILURE() << "POSITION element " << e << " component " << c << ": " << mesh.Positions[e][c];
            for (glm::length_t c = 0; c < 2; ++c)
                if (mesh.TexCoords[e][c] != expected(e * 2 + static_cast<std::size_t>(c)) && wrong++ < 5)
                    ADD_FAILURE() << "TEXCOORD_0 element " << e << " component " << c << ": " << mesh.TexCoords[e][c];
        }
        // Gives the full number of mismatches, including those that were not printed.
        EXPECT_EQ(wrong, 0u);
    };
    for (const bool normalized : {false, true}) {
        check(std::int8_t{}, k_Byte, normalized);
        check(std::uint8_t{}, k_UByte, normalized);
        check(std::int16_t{}, k_Short, normalized);
        check(std::uint16_t{}, k_UShort, normalized);
    }
}

// Sparse accessors substitute some elements, over a buffer view or over zeros; an accessor
// without buffer view is zeros; colours are float RGB or normalized 8-bit RGBA; the second
// texture coordinate set and morph targets are kept.
TEST(GltfForms, SparseZeroColourSecondUvAndMorphTargets) {
    GltfFile file;
    std::vector<glm::vec3> base = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<std::uint16_t> sparseIndex = {2};
    std::vector<glm::vec3> sparseValue = {{0, 5, 0}};
    const int p = file.Accessor(file.View(base), k_Float, 3, "VEC3");
    const int si = file.View(sparseIndex), sv = file.View(sparseValue);
    // Replaces element 2 of the base positions, so (0, 1, 0) becomes (0, 5, 0) and the first two
    // stay.
    file.Json["accessors"][p]["sparse"] = {
        {"count", 1}, {"indices", {{"bufferView", si}, {"componentType", k_UShort}}}, {"values", {{"bufferView", sv}}}};
    // Morph target: zeros but for vertex 1.
    file.Json["accessors"].push_back(
        {{"componentType", k_Float},
         {"count", 3},
         {"type", "VEC3"},
         {"sparse",
          {{"count", 1},
           {"indices", {{"bufferView", file.View(std::vector<std::uint16_t>{1})}, {"componentType", k_UShort}}},
           {"values", {{"bufferView", file.View(std::vector<glm::vec3>{{0, 0, 2}})}}}}}});
    // The accessor was pushed by hand and so returned no index; it is the last one at this point.
    // The next push takes the index after it.
    const int target = static_cast<int>(file.Json["accessors"].size() - 1);
    // Has neither a buffer view nor a sparse part, so it must be read as three zero vectors and
    // not refused.
    file.Json["accessors"].push_back({{"componentType", k_Float}, {"count", 3}, {"type", "VEC3"}}); // normals: zeros
    const int zeros = target + 1;
    const int rgb = file.Accessor(file.View(std::vector<glm::vec3>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), k_Float, 3, "VEC3");
    const int uv1 = file.Accessor(file.View(std::vector<glm::vec2>{{0, 0}, {1, 0}, {0, 1}}), k_Float, 3, "VEC2");
    file = OnePrimitive(file, {{"POSITION", p}, {"NORMAL", zeros}, {"COLOR_0", rgb}, {"TEXCOORD_1", uv1}});
    file.Json["meshes"][0]["primitives"][0]["targets"] = json::array({{{"POSITION", target}}});
    file.Json["meshes"][0]["weights"] = {0.5};
    std::string reason;
    auto bundle = LoadForms(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    const Mesh& mesh = OnlyMesh(bundle);
    EXPECT_EQ(mesh.Positions, (std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 5, 0}}));
    EXPECT_EQ(mesh.Normals, (std::vector<glm::vec3>(3, glm::vec3(0.0f))));
    // The source has three components, and the alpha that is missing is filled in as 1.
    EXPECT_EQ(mesh.Colors[2], glm::vec4(0, 0, 1, 1));
    EXPECT_EQ(mesh.TexCoords1[1], glm::vec2(1, 0));
    ASSERT_EQ(mesh.Targets.size(), 1u);
    // Vertex 1 comes from the sparse part and the other two from the implied zeros.
    EXPECT_EQ(mesh.Targets[0].Positions, (std::vector<glm::vec3>{{0, 0, 0}, {0, 0, 2}, {0, 0, 0}}));
    EXPECT_EQ(mesh.TargetWeights, std::vector<float>{0.5f});
    EXPECT_EQ(mesh.Indices, (std::vector<std::uint32_t>{0, 1, 2})); // not indexed: one triangle
}

// Every primitive mode: strips and fans become triangle lists; lines (strips and loops as
// segments) and points are kept apart, so that what reads Indices sees triangles only.
TEST(GltfForms, EveryPrimitiveModeBecomesTrianglesLinesOrPoints) {
    // Each case draws the same four indices, 0 to 3, and lists where they should end up. A mode
    // fills exactly one of the three lists.
    struct Case {
        int Mode;
        std::vector<std::uint32_t> Triangles, Lines, Points;
    };
    // The modes are glTF's: points, lines, line loop, line strip, triangles, triangle strip,
    // triangle fan. The loop adds 3, 0 to close itself. The strip's second triangle is 2, 1, 3 and
    // not 1, 2, 3, because each second triangle of a strip would otherwise face the other way.
    const Case cases[] = {
        {0, {}, {}, {0, 1, 2, 3}},       {1, {}, {0, 1, 2, 3}, {}},       {2, {}, {0, 1, 1, 2, 2, 3, 3, 0}, {}},
        {3, {}, {0, 1, 1, 2, 2, 3}, {}}, {4, {0, 1, 2}, {}, {}}, // the fourth index makes no whole triangle
        {5, {0, 1, 2, 2, 1, 3}, {}, {}}, {6, {0, 1, 2, 0, 2, 3}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.Mode));
        GltfFile file;
        const int p =
            file.Accessor(file.View(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), k_Float, 4, "VEC3");
        const int i = file.Accessor(file.View(std::vector<std::uint16_t>{0, 1, 2, 3}), k_UShort, 4, "SCALAR");
        file = OnePrimitive(file, {{"POSITION", p}}, i, c.Mode);
        std::string reason;
        auto bundle = LoadForms(file.Glb(), reason);
        ASSERT_NE(bundle, nullptr) << reason;
        const Mesh& mesh = OnlyMesh(bundle);
        EXPECT_EQ(mesh.Indices, c.Triangles);
        EXPECT_EQ(mesh.LineIndices, c.Lines);
        EXPECT_EQ(mesh.PointIndices, c.Points);
        ASSERT_EQ(mesh.Primitives.size(), 1u);
        // The mode of the source is kept for reports even though the indices have been rewritten
        // as a list.
        EXPECT_EQ(static_cast<int>(mesh.Primitives[0].Mode), c.Mode);
        EXPECT_EQ(mesh.Primitives[0].Vertices, 4u);
    }
}

// Each primitive's material slot draws its own run of the mesh's joined triangles: a strip's run
// is that of the list it becomes, a primitive of lines draws no triangles, and primitives of one
// geometry draw the same run (the mesh that has that geometry once has one slot and no runs).
TEST(GltfForms, EachMaterialSlotDrawsItsPrimitivesRunOfTriangles) {
    GltfFile file;
    const int p =
        file.Accessor(file.View(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), k_Float, 4, "VEC3");
    // Adds a 16-bit index accessor for the list and returns its number. Primitives that are to
    // count as one geometry must share that number, as the cases below do.
    const auto indices = [&](const std::vector<std::uint16_t>& list) {
        return file.Accessor(file.View(list), k_UShort, list.size(), "SCALAR");
    };
    // The quad spells out the list that the strip turns into, so both should give runs of six.
    const int quad = indices({0, 1, 2, 2, 1, 3}), strip = indices({0, 1, 2, 3}), triangle = indices({0, 1, 2}),
              line = indices({0, 3});
    // Each primitive uses the same position accessor, so what sets them apart is the indices, the
    // mode and the material.
    const auto primitive = [&](int accessor, int mode, int material) {
        return json{{"attributes", {{"POSITION", p}}}, {"indices", accessor}, {"mode", mode}, {"material", material}};
    };
    using Runs = std::vector<Mesh::IndexRange>;
    struct Case {
        const char* Name;
        json Primitives;
        Runs Expected;
    };
    // A run is its first index and its count. Six quad indices and three of the triangle give {0,
    // 6} and {6, 3}. The line gets the empty run {3, 0}, at the place reached so far, and the
    // repeated triangle goes back to {0, 3}. Runs follow the order of the primitives, not the
    // material numbers.
    const Case cases[] = {
        {"two lists", {primitive(quad, 4, 0), primitive(triangle, 4, 1)}, Runs{{0, 6}, {6, 3}}},
        {"a strip and a list", {primitive(strip, 5, 1), primitive(triangle, 4, 0)}, Runs{{0, 6}, {6, 3}}},
        {"a list, a line and the list again",
         {primitive(triangle, 4, 0), primitive(line, 1, 1), primitive(triangle, 4, 1)},
         Runs{{0, 3}, {3, 0}, {0, 3}}},
        {"one geometry in two materials", {primitive(quad, 4, 0), primitive(quad, 4, 1)}, Runs{{0, 6}, {0, 6}}},
        // json::array: a braced list of one json is that json itself under some compilers.
        {"that geometry once", json::array({primitive(quad, 4, 1)}), Runs{}},
    };
    file.Json["materials"] = json::array({{{"name", "Wood"}}, {{"name", "Lid"}}});
    // The cases share one package, each with a mesh and a node of its own, so mesh m belongs to
    // case m when the results are read.
    for (std::size_t m = 0; m < std::size(cases); ++m) {
        file.Json["meshes"].push_back({{"name", cases[m].Name}, {"primitives", cases[m].Primitives}});
        file.Json["nodes"].push_back({{"name", cases[m].Name}, {"mesh", m}});
        file.Json["scenes"][0]["nodes"].push_back(m);
    }
    std::string reason;
    auto bundle = LoadForms(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    for (std::size_t m = 0; m < std::size(cases); ++m) {
        SCOPED_TRACE(cases[m].Name);
        const Mesh& mesh = *bundle->Assets()->Meshes.at(m);
        EXPECT_EQ(mesh.SlotRanges, cases[m].Expected);
        // A run that ended past the indices would make the renderer read beyond them.
        for (const Mesh::IndexRange& run : mesh.SlotRanges) EXPECT_LE(run.First + run.Count, mesh.Indices.size());
    }
    // The strip's run is its two triangles, in front of the list's one.
    EXPECT_EQ(bundle->Assets()->Meshes.at(1)->Indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
}

// Data that cannot be right is refused naming the accessor or the field.
TEST(GltfForms, NonFiniteNumbersAndIndicesPastTheVerticesAreRefusedByName) {
    // Edit fills an empty file, and Expected is the part of the reason that names the culprit.
    // Elements are counted from 0, so the second vertex is element 1.
    struct Case {
        const char* Label;
        std::function<void(GltfFile&)> Edit;
        const char* Expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"+infinity in POSITION",
         [&](GltfFile& f) {
             const int p = f.Accessor(f.View(std::vector<glm::vec3>{{0, 0, 0}, {inf, 0, 0}, {0, 1, 0}}), k_Float, 3, "VEC3");
             f = OnePrimitive(f, {{"POSITION", p}});
         },
         "mesh \"m\" primitive 0: POSITION: accessor 0: element 1 holds inf, not a finite number"},
        {"-infinity in a quantized mesh's normals",
         [&](GltfFile& f) {
             const int p = f.Accessor(f.View(std::vector<glm::vec3>(3, glm::vec3(0.0f))), k_Float, 3, "VEC3");
             // Just the third normal is bad, and the positions are valid, so the reason must name
             // NORMAL and its own accessor.
             const int n = f.Accessor(f.View(std::vector<glm::vec3>{{0, 1, 0}, {0, 1, 0}, {0, -inf, 0}}), k_Float, 3, "VEC3");
             f = OnePrimitive(f, {{"POSITION", p}, {"NORMAL", n}});
         },
         "NORMAL: accessor 1: element 2 holds -inf"},
        // Long arrays are checked a run at a time: the element is still named by its index.
        {"+infinity late in a long POSITION",
         [&](GltfFile& f) {
             std::vector<glm::vec3> positions(5000, glm::vec3(0.0f));
             // Puts the bad number in the middle component of a late element, so the check must
             // look beyond x and the reason must still give the vertex, not the number of the
             // float.
             positions[4321].y = inf;
             const int p = f.Accessor(f.View(positions), k_Float, 5000, "VEC3");
             f = OnePrimitive(f, {{"POSITION", p}});
         },
         "POSITION: accessor 0: element 4321 holds inf"},
        {"-infinity late in a long strided POSITION",
         [&](GltfFile& f) {
             // Positions 16 bytes apart with an unused fourth float, so the array can't be checked
             // as one unbroken run of numbers.
             std::vector<glm::vec4> positions(5000, glm::vec4(0.0f));
             positions[2049].z = -inf;
             const int p = f.Accessor(f.View(positions, 16), k_Float, 5000, "VEC3");
             f = OnePrimitive(f, {{"POSITION", p}});
         },
         "POSITION: accessor 0: element 2049 holds -inf"},
        {"an index past the vertices",
         [&](GltfFile& f) {
             const int p = f.Accessor(f.View(std::vector<glm::vec3>(3, glm::vec3(0.0f))), k_Float, 3, "VEC3");
             // With three vertices the highest valid index is 2, so 3 is the first one past the
             // end. The fourth byte is padding.
             const int i = f.Accessor(f.View(std::vector<std::uint8_t>{0, 1, 3, 0}), k_UByte, 3, "SCALAR");
             f = OnePrimitive(f, {{"POSITION", p}}, i);
         },
         "mesh \"m\" primitive 0: accessor 1: index 3 is past the last vertex (3 vertices)"},
        {"a sparse index past the count",
         [&](GltfFile& f) {
             const int p = f.Accessor(f.View(std::vector<glm::vec3>(3, glm::vec3(0.0f))), k_Float, 3, "VEC3");
             f.Json["accessors"][p]["sparse"] = {
                 {"count", 1},
                 {"indices", {{"bufferView", f.View(std::vector<std::uint8_t>{7, 0, 0, 0})}, {"componentType", k_UByte}}},
                 {"values", {{"bufferView", f.View(std::vector<glm::vec3>{{1, 1, 1}})}}}};
             f = OnePrimitive(f, {{"POSITION", p}});
         },
         "accessor 0 (sparse): index 7 is past the accessor's count"},
        {"a texture transform that is not numbers",
         [&](GltfFile& f) {
             const int p = f.Accessor(f.View(std::vector<glm::vec3>(3, glm::vec3(0.0f))), k_Float, 3, "VEC3");
             f = OnePrimitive(f, {{"POSITION", p}});
             // A 1 x 1 PNG.
             f.Json["images"] = json::array(
                 {{{"uri", "data:image/"
                           "png;base64,"
                           "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="}}});
             // The texture reference itself is valid, and the transform's scale is a word where
             // two numbers belong, so the reason must lead down to that field.
             f.Json["materials"] = json::array(
                 {{{"name", "Skin"},
                   {"pbrMetallicRoughness",
                    {{"baseColorTexture", {{"index", 0}, {"extensions", {{"KHR_texture_transform", {{"scale", "large"}}}}}}}}}}});
             f.Json["textures"] = json::array({{{"source", 0}}});
         },
         "material \"Skin\": baseColorTexture: KHR_texture_transform \"scale\" is not two numbers"},
        {"a number where a node's name goes",
         [&](GltfFile& f) {
             const int p = f.Accessor(f.View(std::vector<glm::vec3>(3, glm::vec3(0.0f))), k_Float, 3, "VEC3");
             f = OnePrimitive(f, {{"POSITION", p}});
             // Wrong JSON types are reported with the path to the field, here nodes[0].name, and
             // with what was found and what belongs there.
             f.Json["nodes"][0]["name"] = 5;
         },
         "invalid package \"shape\": nodes[0].name: a number where a string goes"},
        {"a string where a list of children goes",
         [&](GltfFile& f) {
             const int p = f.Accessor(f.View(std::vector<glm::vec3>(3, glm::vec3(0.0f))), k_Float, 3, "VEC3");
             f = OnePrimitive(f, {{"POSITION", p}});
             f.Json["nodes"][0]["children"] = "1";
         },
         "nodes[0].children: a string where a list of whole numbers goes"},
        {"a string where a primitive's mode goes",
         [&](GltfFile& f) {
             const int p = f.Accessor(f.View(std::vector<glm::vec3>(3, glm::vec3(0.0f))), k_Float, 3, "VEC3");
             f = OnePrimitive(f, {{"POSITION", p}});
             f.Json["meshes"][0]["primitives"][0]["mode"] = "lines";
         },
         "meshes[0].primitives[0].mode: a string where a whole number goes"},
        {"a basisu texture without a fallback",
         [&](GltfFile& f) {
             const int p = f.Accessor(f.View(std::vector<glm::vec3>(3, glm::vec3(0.0f))), k_Float, 3, "VEC3");
             f = OnePrimitive(f, {{"POSITION", p}});
             f.Json["images"] = json::array({{{"uri", "data:image/ktx2;base64,"}}});
             // The texture has no source outside the extension, which is what leaves nothing to
             // fall back on. With one, as in the next test, the package loads.
             f.Json["textures"] = json::array({{{"extensions", {{"KHR_texture_basisu", {{"source", 0}}}}}}});
             f.Json["extensionsUsed"] = f.Json["extensionsRequired"] = {"KHR_texture_basisu"};
         },
         "texture 0: its KHR_texture_basisu image cannot be decoded by this viewer, and the texture gives no fallback"},
    };
    for (const Case& c : cases) {
        GltfFile file;
        c.Edit(file);
        std::string reason;
        // Uses EXPECT, so that one case that loads by mistake doesn't hide the results of the
        // others.
        EXPECT_EQ(LoadForms(file.Glb(), reason), nullptr) << c.Label;
        EXPECT_THAT(reason, HasSubstr(c.Expected)) << c.Label;
    }
}

// EXT_texture_webp's image is the one shown (the PNG `source` is the fallback for viewers
// without WebP); KHR_texture_basisu's fallback `source` is used; KHR_texture_transform and the
// texture coordinate set are kept on the material.
TEST(GltfForms, WebpBasisuFallbackAndTextureTransform) {
    // A 2 x 2 image of one red, so its width tells it from the 1 x 1 PNG.
    const std::vector<std::uint8_t> rgb = {200, 10, 10, 200, 10, 10, 200, 10, 10, 200, 10, 10};
    std::uint8_t* encoded = nullptr;
    // The 6 is the length of a row in bytes, two pixels of three. The encoder allocates the output
    // and returns 0 if it fails.
    const std::size_t size = WebPEncodeLosslessRGB(rgb.data(), 2, 2, 6, &encoded);
    ASSERT_GT(size, 0u);
    // Copied before the next line releases the encoder's buffer, which has to be freed with
    // WebPFree.
    const std::vector<std::uint8_t> webp(encoded, encoded + size);
    WebPFree(encoded);
    GltfFile file;
    const int p = file.Accessor(file.View(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), k_Float, 3, "VEC3");
    const int uv = file.Accessor(file.View(std::vector<glm::vec2>{{0, 0}, {1, 0}, {0, 1}}), k_Float, 3, "VEC2");
    // Both texture coordinate sets exist, so the transform's choice of set 1 refers to something
    // real.
    file = OnePrimitive(file, {{"POSITION", p}, {"TEXCOORD_0", uv}, {"TEXCOORD_1", uv}});
    file.Json["meshes"][0]["primitives"][0]["material"] = 0;
    const std::string png1x1 =
        "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    file.Json["images"] = json::array({{{"name", "fallback"}, {"uri", png1x1}},
                                       {{"name", "photo"}, {"bufferView", file.View(webp)}, {"mimeType", "image/webp"}}});
    // Both textures name image 0 as source and image 1 in their extension. The first must take the
    // extension's image and the second the source, so the widths 2 and 1 show which was chosen.
    file.Json["textures"] = json::array({{{"source", 0}, {"extensions", {{"EXT_texture_webp", {{"source", 1}}}}}},
                                         {{"source", 0}, {"extensions", {{"KHR_texture_basisu", {{"source", 1}}}}}}});
    file.Json["materials"] =
        json::array({{{"name", "Photo"},
                      {"pbrMetallicRoughness",
                       {{"baseColorTexture",
                         {{"index", 0},
                          {"extensions",
                           {{"KHR_texture_transform",
                             {{"offset", {0.5, 0.25}}, {"rotation", 1.5}, {"scale", {2, 3}}, {"texCoord", 1}}}}}}}}}}});
    file.Json["extensionsUsed"] = {"EXT_texture_webp", "KHR_texture_basisu", "KHR_texture_transform"};
    // Only WebP is required. The basisu extension is merely used, which is why a viewer that can't
    // decode it may still load the file.
    file.Json["extensionsRequired"] = {"EXT_texture_webp"};
    std::string reason;
    auto bundle = LoadForms(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    const auto& textures = bundle->Assets()->Textures;
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0]->Width, 2);
    // The encoding was lossless, so the red value comes back exactly.
    EXPECT_EQ((*textures[0]->Pixels)[0], 200);
    EXPECT_EQ(textures[1]->Width, 1); // the PNG fallback of the basisu texture
    const Material& material = *bundle->Assets()->Materials[0];
    EXPECT_EQ(material.BaseColorTexture, textures[0]);
    EXPECT_EQ(material.BaseColorTransform.Offset, glm::vec2(0.5f, 0.25f));
    EXPECT_EQ(material.BaseColorTransform.Scale, glm::vec2(2.0f, 3.0f));
    EXPECT_FLOAT_EQ(material.BaseColorTransform.Rotation, 1.5f);
    // The set named inside KHR_texture_transform takes the place of the texture reference's own,
    // which is 0 when left out.
    EXPECT_EQ(material.BaseColorTransform.TexCoord, 1);
}

#ifdef ORVANTO_HAS_DRACO
namespace {

// A Draco-compressed quad in the shape tools write it: accessors (the indices too) without
// buffer views, the extension's attribute ids.
void AddDracoQuad(GltfFile& file, json& primitives, float x) {
    // Builds two triangles corner by corner, encodes them, and appends the primitive that
    // describes the result to the caller's list.
    draco::TriangleSoupMeshBuilder builder;
    builder.Start(2);
    const int pos = builder.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
    const int col = builder.AddAttribute(draco::GeometryAttribute::COLOR, 4, draco::DT_FLOAT32);
    const glm::vec3 a(x, 0, 0), b(x + 1, 0, 0), c(x, 1, 0), d(x + 1, 1, 0);
    const glm::vec4 red(1, 0, 0, 1);
    // The triangles a, b, c and b, d, c share the edge from b to c and are wound the same way.
    builder.SetAttributeValuesForFace(pos, draco::FaceIndex(0), &a, &b, &c);
    builder.SetAttributeValuesForFace(pos, draco::FaceIndex(1), &b, &d, &c);
    builder.SetAttributeValuesForFace(col, draco::FaceIndex(0), &red, &red, &red);
    builder.SetAttributeValuesForFace(col, draco::FaceIndex(1), &red, &red, &red);
    // Merges equal corners, so the six given above become four points; the accessors' counts are
    // taken from this mesh.
    auto mesh = builder.Finalize();
    draco::Encoder encoder;
    draco::EncoderBuffer encoded;
    // A failed ASSERT returns from this helper alone. The test would go on with one primitive
    // fewer, and its count of indices would then fail.
    ASSERT_TRUE(encoder.EncodeMeshToBuffer(*mesh, &encoded).ok());
    const int view = file.View(encoded.data(), encoded.size());
    auto& accessors = file.Json["accessors"];
    const int first = static_cast<int>(accessors.size());
    // The accessors state type and count but have no buffer view, since the data lies in the
    // compressed view. A loader that read them as plain accessors would see zeros.
    accessors.push_back({{"componentType", k_Float}, {"count", mesh->num_points()}, {"type", "VEC3"}});
    accessors.push_back({{"componentType", k_Float}, {"count", mesh->num_points()}, {"type", "VEC4"}});
    accessors.push_back({{"componentType", k_UShort}, {"count", 6}, {"type", "SCALAR"}});
    primitives.push_back(
        {{"attributes", {{"POSITION", first}, {"COLOR_0", first + 1}}},
         {"indices", first + 2},
         {"extensions",
          {{"KHR_draco_mesh_compression",
            {{"bufferView", view},
             {"attributes",
              {{"POSITION", mesh->attribute(pos)->unique_id()}, {"COLOR_0", mesh->attribute(col)->unique_id()}}}}}}}});
}

} // namespace

// Two Draco primitives in one mesh, as a .glb and, packaged from a .gltf, through the program.
TEST(GltfForms, DracoPrimitivesWithoutBufferViewsLoadInGlbAndGltf) {
    GltfFile file;
    json primitives = json::array();
    AddDracoQuad(file, primitives, 0.0f);
    // Shifted by 5, so the two quads don't overlap and the bounds show whether both arrived.
    AddDracoQuad(file, primitives, 5.0f);
    file.Json["meshes"] = json::array({{{"name", "Quads"}, {"primitives", primitives}}});
    file.Json["nodes"] = json::array({{{"name", "Q"}, {"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"nodes", {0}}}});
    file.Json["extensionsUsed"] = file.Json["extensionsRequired"] = {"KHR_draco_mesh_compression"};
    std::string reason;
    auto bundle = LoadForms(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    const Mesh& mesh = OnlyMesh(bundle);
    // Two quads of two triangles, three indices each.
    EXPECT_EQ(mesh.Indices.size(), 12u);
    EXPECT_EQ(mesh.BoundsMin, glm::vec3(0, 0, 0));
    // The second quad runs from x = 5 to 6, so a maximum of 1 would mean that it had been lost.
    EXPECT_EQ(mesh.BoundsMax, glm::vec3(6, 1, 0));
    ASSERT_EQ(mesh.Colors.size(), mesh.Positions.size());
    EXPECT_EQ(mesh.Colors[0], glm::vec4(1, 0, 0, 1));
    ASSERT_EQ(mesh.Primitives.size(), 2u);
    EXPECT_EQ(mesh.Primitives[1].Extensions, std::vector<std::string>{"KHR_draco_mesh_compression"});
    EXPECT_EQ(mesh.SlotRanges, (std::vector<Mesh::IndexRange>{{0, 6}, {6, 6}})) << "each Draco primitive its own run";

    // The same model as a .gltf with its buffer in a file beside it.
    TempFolder folder("orvanto-draco-gltf");
    // A copy, so that the buffer entry with a file name doesn't change the JSON behind the .glb.
    json gltf = file.Json;
    // The name is relative, so the buffer must be written into the same folder as the .gltf.
    gltf["buffers"] = json::array({{{"uri", "quads.bin"}, {"byteLength", file.Bin.size()}}});
    folder.Write("quads.bin", std::string(file.Bin.begin(), file.Bin.end()));
    const auto path = folder.Write("quads.gltf", gltf.dump());
    // Goes through the real program, which has to find and read the buffer file itself; the loads
    // from memory don't touch that path.
    const auto run = TestSupport::RunViewer("package inspect " + TestSupport::ShellQuote(path.string()));
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("package \"quads\": 1 asset")); // the unnamed scene takes the file's name
    EXPECT_THAT(run.Output, HasSubstr("primitive 1: triangles, 4 vertices, decoded KHR_draco_mesh_compression"));
}
#endif

// Normals that are not of unit length break a rule without changing what is drawn (the renderer
// normalizes them): the package loads, with one info line however many there are.
TEST(GltfForms, NonUnitNormalsLoadWithOneInfoLine) {
    GltfFile file;
    const int p = file.Accessor(file.View(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), k_Float, 3, "VEC3");
    // Lengths 2, 0.5 and 1: one too long, one too short and one correct.
    const int n = file.Accessor(file.View(std::vector<glm::vec3>{{0, 2, 0}, {0, 0.5f, 0}, {0, 1, 0}}), k_Float, 3, "VEC3");
    file = OnePrimitive(file, {{"POSITION", p}, {"NORMAL", n}});
    file.Json["meshes"].push_back(file.Json["meshes"][0]);
    // The changed mode keeps the second mesh from being just a repeat of the first.
    file.Json["meshes"][1]["primitives"][0]["mode"] = 0; // another primitive with the same normals
    // The capture has to exist before the load, since the line is written while loading.
    ScopedLogCapture log;
    std::string reason;
    ASSERT_NE(LoadForms(file.Glb(), reason), nullptr) << reason;
    // ElementsAre demands exactly this one line, although four normals in two meshes are off.
    EXPECT_THAT(log.Lines(), ::testing::ElementsAre("I: package \"shape\": mesh \"m\" primitive 0: NORMAL holds vectors that are "
                                                    "not of unit length (they are normalized when drawn)"));
}

// The bounds and the normals' check cover every element of a long array, read as it is
// (tightly packed floats) or converted (strided, quantized), whichever run holds the extremes.
TEST(GltfForms, BoundsAndTheNormalsCheckCoverEveryElementOfALongArray) {
    // Long enough that the array is worked through in several runs, as the comment above
    // describes.
    constexpr int k_Count = 5000;
    std::vector<glm::vec4> positions(k_Count, glm::vec4(0.5f)), normals(k_Count, glm::vec4(0, 0, 1, 0));
    // This element holds the lowest x, the highest y and the lowest z; the last one below holds
    // the other three extremes. Missing either gives wrong bounds, and the last also catches a
    // loop that stops early.
    positions[2100] = {-7, 9, 0.25f, 0};
    positions[k_Count - 1] = {5, -3, 2, 0};
    // The single normal of wrong length, far from both ends, so a check that sampled the array
    // would overlook it.
    normals[4000] = {0, 0, 0.5f, 0};
    std::vector<glm::vec3> tightPositions, tightNormals;
    for (int i = 0; i < k_Count; ++i) tightPositions.emplace_back(positions[i]), tightNormals.emplace_back(normals[i]);
    // The same normals as 16-bit integers with a fourth for padding. The short one becomes 16383,
    // which reads back as about 0.5 and must be noticed after the conversion.
    std::vector<std::int16_t> quantized;
    for (const glm::vec4& n : normals)
        quantized.insert(quantized.end(), {static_cast<std::int16_t>(n.x * 32767), static_cast<std::int16_t>(n.y * 32767),
                                           static_cast<std::int16_t>(n.z * 32767), 0});
    for (const char* form : {"tight", "strided", "quantized normals"}) {
        GltfFile file;
        const bool tight = std::string(form) == "tight";
        const int p = tight ? file.Accessor(file.View(tightPositions), k_Float, k_Count, "VEC3")
                            : file.Accessor(file.View(positions, 16), k_Float, k_Count, "VEC3");
        int n = tight ? file.Accessor(file.View(tightNormals), k_Float, k_Count, "VEC3")
                      : file.Accessor(file.View(normals, 16), k_Float, k_Count, "VEC3");
        // This form changes the normals alone; its positions stay strided floats.
        if (std::string(form) == "quantized normals") {
            n = file.Accessor(file.View(quantized, 8), k_Short, k_Count, "VEC3");
            file.Json["accessors"][n]["normalized"] = true;
            file.Json["extensionsUsed"] = {"KHR_mesh_quantization"};
        }
        file = OnePrimitive(file, {{"POSITION", p}, {"NORMAL", n}});
        ScopedLogCapture log;
        std::string reason;
        const auto bundle = LoadForms(file.Glb(), reason);
        ASSERT_NE(bundle, nullptr) << form << ": " << reason;
        EXPECT_EQ(OnlyMesh(bundle).BoundsMin, glm::vec3(-7, -3, 0.25f)) << form;
        EXPECT_EQ(OnlyMesh(bundle).BoundsMax, glm::vec3(5, 9, 2)) << form;
        // One line in each form, so the bad vector is found and mentioned once, however the data
        // is stored.
        EXPECT_THAT(log.Lines(), ::testing::ElementsAre(HasSubstr("NORMAL holds vectors that are not of unit length"))) << form;
    }
}

// A normal map needs tangents: a primitive whose material has one and that brings no TANGENT
// loads, its tangents made when it is drawn, with one info line however many there are. Without
// a normal map no tangent is needed, and nothing is said.
TEST(GltfForms, AMissingTangentForANormalMapLoadsWithOneInfoLine) {
    // Names primitive 1 of the first mesh. The second mesh has the same gap, and the single line
    // shows that it isn't repeated.
    const std::string note = "I: package \"shape\": mesh \"m\" primitive 1: no TANGENT for its normal-mapped material "
                             "(tangents are generated when drawn)";
    struct Case {
        const char* Label;
        bool NormalMap, Tangents;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {"a normal map without tangents", true, false, {note}},
        {"a normal map with tangents", true, true, {}},
        {"no normal map and no tangents", false, false, {}},
    };
    for (const Case& c : cases) {
        GltfFile file;
        const int p = file.Accessor(file.View(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), k_Float, 3, "VEC3");
        const int n = file.Accessor(file.View(std::vector<glm::vec3>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}), k_Float, 3, "VEC3");
        const int uv = file.Accessor(file.View(std::vector<glm::vec2>{{0, 0}, {1, 0}, {0, 1}}), k_Float, 3, "VEC2");
        const int t = file.Accessor(file.View(std::vector<glm::vec4>(3, {1, 0, 0, 1})), k_Float, 3, "VEC4");
        json attributes = {{"POSITION", p}, {"NORMAL", n}, {"TEXCOORD_0", uv}};
        // The accessor for tangents is always in the file; whether the primitive refers to it is
        // the difference between the cases.
        if (c.Tangents) attributes["TANGENT"] = t;
        file = OnePrimitive(file, attributes);
        // Primitive 0 has no normal map; primitive 1 (other geometry) and a second mesh have.
        json& primitives = file.Json["meshes"][0]["primitives"];
        primitives[0]["material"] = 0;
        primitives.push_back(primitives[0]);
        primitives[1]["material"] = 1;
        // Drawn as points, the second primitive counts as a geometry of its own and its vertices
        // are joined on behind the first's.
        primitives[1]["mode"] = 0;
        file.Json["meshes"].push_back(file.Json["meshes"][0]);
        file.Json["materials"] = json::array({{{"name", "plain"}}, {{"name", "bumpy"}}});
        // The texture and its image are added together with the reference, so the cases without a
        // normal map carry no unused ones.
        if (c.NormalMap) {
            file.Json["materials"][1]["normalTexture"] = {{"index", 0}};
            file.Json["textures"] = json::array({{{"source", 0}}});
            file.Json["images"] = json::array(
                {{{"uri", "data:image/"
                          "png;base64,"
                          "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="}}});
        }
        ScopedLogCapture log;
        std::string reason;
        const auto bundle = LoadForms(file.Glb(), reason);
        ASSERT_NE(bundle, nullptr) << c.Label << ": " << reason;
        // Two primitives of three vertices give six tangents. Without TANGENT there are none after
        // loading, because they are made later, when the mesh is drawn.
        EXPECT_EQ(OnlyMesh(bundle).Tangents.size(), c.Tangents ? 6u : 0u) << c.Label;
        // The whole log is compared, so the two quiet cases must not write anything.
        EXPECT_EQ(log.Lines(), c.Lines) << c.Label;
    }
}

// A skinned mesh: joints and weights per vertex, the skin's joints and inverse bind matrices,
// and the node's skin are kept for the renderer.
TEST(GltfForms, SkinsAreKeptForTheRenderer) {
    GltfFile file;
    const int p = file.Accessor(file.View(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), k_Float, 3, "VEC3");
    // Four joint numbers for each vertex. They are positions in the skin's joint list, not node
    // indices: vertex 0 hangs half on joint 0 and half on joint 1.
    const int j = file.Accessor(file.View(std::vector<std::uint8_t>{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), k_UByte, 3, "VEC4");
    const int w =
        file.Accessor(file.View(std::vector<glm::vec4>{{0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}), k_Float, 3, "VEC4");
    // Undoes Knee's translation of +1 in y, as an inverse bind matrix has to.
    glm::mat4 shifted = glm::translate(glm::mat4(1.0f), glm::vec3(0, -1, 0));
    std::vector<glm::mat4> inverse = {glm::mat4(1.0f), shifted};
    const int ibm = file.Accessor(file.View(inverse), k_Float, 2, "MAT4");
    file = OnePrimitive(file, {{"POSITION", p}, {"JOINTS_0", j}, {"WEIGHTS_0", w}});
    // Replaces the single node that OnePrimitive made, so it must come after that call. The list
    // gives Body 0, Hip 1, Knee 2 and Figure 3.
    file.Json["nodes"] = json::array({{{"name", "Body"}, {"mesh", 0}, {"skin", 0}},
                                      {{"name", "Hip"}, {"children", {2}}},
                                      {{"name", "Knee"}, {"translation", {0, 1, 0}}},
                                      {{"name", "Figure"}, {"children", {0, 1}}}});
    file.Json["scenes"] = json::array({{{"name", "shape"}, {"nodes", {3}}}});
    // Here the joints are node indices, Hip and Knee, in the same order as the matrices.
    file.Json["skins"] = json::array({{{"name", "Legs"}, {"joints", {1, 2}}, {"inverseBindMatrices", ibm}}});
    std::string reason;
    auto bundle = LoadForms(file.Glb(), reason);
    ASSERT_NE(bundle, nullptr) << reason;
    const Mesh& mesh = OnlyMesh(bundle);
    EXPECT_EQ(mesh.Joints[0], glm::u16vec4(0, 1, 0, 0));
    EXPECT_EQ(mesh.Weights[0], glm::vec4(0.5f, 0.5f, 0, 0));
    ASSERT_EQ(bundle->Assets()->Skins.size(), 1u);
    const Skin& skin = *bundle->Assets()->Skins[0];
    EXPECT_EQ(skin.Joints, (std::vector<int>{1, 2}));
    EXPECT_EQ(skin.InverseBindMatrices[1], shifted);
    auto figure = bundle->LoadAsset("Figure");
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->Root.Children[0].SkinIndex, 0);
    // Knee is the child of Hip and keeps its glTF index 2, the number by which the skin's joint
    // list refers to it.
    EXPECT_EQ(figure->Root.Children[1].Children[0].SourceIndex, 2);
}

// The one-pass check of JSON types may clear a package only where the document's check finds
// nothing wrong: for every place the schemas name, a wrong type must make it doubt, and the usual
// package must pass it (or every load would build the document after all).
TEST(GltfForms, OnePassTypeCheckClearsOnlyWhatTheDocumentCheckAccepts) {
    // The starting point of the cases: a small document with the fields the check knows, plus
    // extensions and extras holding nulls and nested lists that it must leave alone.
    const std::string base =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"name":"s","nodes":[0]}],)"
        R"("nodes":[{"name":"n","mesh":0,"translation":[0,1.5,2]}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":4,"targets":[{"POSITION":0}]}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,1]}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36}],)"
        R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0},"baseColorFactor":[1,1,1,1]},)"
        R"("normalTexture":{"index":0,"scale":1}}],"extensions":{"ANY":{"x":[null]}},"extras":{"deep":[{"a":null}]}})";
    // Replaces the first place where the text occurs, so a pattern that appears twice needs enough
    // of its surroundings. If it is missing, the test records a failure and goes on with the
    // unchanged text.
    auto with = [&](const std::string& from, const std::string& to) {
        const std::size_t at = base.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? base : std::string(base).replace(at, from.size(), to);
    };
    // The document and its extras are two levels; lists make up the rest.
    auto nested = [&](int levels) {
        // For 64 levels this puts 62 brackets inside the two levels that are there already.
        return with(R"([{"a":null}])", std::string(levels - 2, '[') + std::string(levels - 2, ']'));
    };
    // The two flags are not opposites. Both false means that the one pass doubts a text in which
    // the document check finds nothing wrong, which merely costs time. Both true would mean that a
    // bad package was cleared, and no case may expect that.
    struct Case {
        const char* Label;
        std::string Text;
        bool Wrong; // WrongJsonType names a problem
        bool Fits;  // the one pass clears it
    };
    const Case cases[] = {
        {"the usual package", base, false, true},
        {"a whole number written as a fraction", with(R"("count":3)", R"("count":3.0)"), false, true},
        {"a node's mesh as a string", with(R"("mesh":0)", R"("mesh":"0")"), true, false},
        {"a node's mesh as a fraction", with(R"("mesh":0)", R"("mesh":1.5)"), true, false},
        {"a translation of strings", with(R"([0,1.5,2])", R"(["0",1.5,2])"), true, false},
        {"scenes as a string", with(R"("scenes":[{"name":"s","nodes":[0]}])", R"("scenes":"s")"), true, false},
        {"a node's name as null", with(R"("name":"n")", R"("name":null)"), true, false},
        {"an attribute as a string", with(R"({"POSITION":0},"mode")", R"({"POSITION":"0"},"mode")"), true, false},
        {"a morph target of fractions", with(R"([{"POSITION":0}])", R"([{"POSITION":0.5}])"), true, false},
        {"a morph target that is a number", with(R"([{"POSITION":0}])", R"([5])"), true, false},
        {"a base colour texture index as a string",
         with(R"({"index":0},"baseColorFactor")", R"({"index":"0"},"baseColorFactor")"), true, false},
        {"a normal texture index as true", with(R"("normalTexture":{"index":0)", R"("normalTexture":{"index":true)"), true,
         false},
        {"a base colour factor of a string", with(R"("baseColorFactor":[1,1,1,1])", R"("baseColorFactor":"white")"), true, false},
        {"the asset as a string", with(R"("asset":{"version":"2.0"})", R"("asset":"2.0")"), true, false},
        {"a document that is a list", "[" + base + "]", true, false},
        {"an unchecked extension of any shape", with(R"({"x":[null]})", R"({"x":{"y":[1,"z",null]}})"), false, true},
        // Doubts that the document clears: it keeps the last of two equal keys.
        {"a wrong type followed by a right one", with(R"("mesh":0)", R"("mesh":"0","mesh":0)"), false, false},
        {"a glTF 1 asset", with(R"("version":"2.0")", R"("version":"1.0")"), false, false},
        {"a whole number beyond any integer", with(R"("mesh":0)", R"("mesh":5e26)"), true, false},
        // The one pass reads numbers as their text: a whole number in any form a 64-bit integer holds.
        {"a whole number in exponent form", with(R"("count":3)", R"("count":3e0)"), false, true},
        {"the largest unsigned 64-bit whole number", with(R"("mesh":0)", R"("mesh":18446744073709551615)"), false, true},
        {"the lowest signed 64-bit whole number", with(R"("mesh":0)", R"("mesh":-9223372036854775808)"), false, true},
        {"a whole number one past 64 bits", with(R"("mesh":0)", R"("mesh":18446744073709551616)"), true, false},
        {"a fraction in exponent form", with(R"("mesh":0)", R"("mesh":15e-1)"), true, false},
        // Strings come as their text: a name the check looks up must be spelt without escapes.
        {"a name holding an escaped quote", with(R"("name":"n")", R"("name":"n\"x\\")"), false, true},
        {"a key spelt with an escape", with(R"("mesh":0)", R"("m\u0065sh":"0")"), true, false},
        {"the version spelt with an escape", with(R"("version":"2.0")", R"("version":"\u0031.0")"), false, false},
        {"white space around every token", with(R"("mesh":0)", "\"mesh\" :\n\t0 \r\n"), false, true},
        // Text that is not JSON is not vouched for (TinyGLTF refuses it).
        {"a trailing comma", with(R"("mesh":0)", R"("mesh":0,)"), false, false},
        {"a number with a leading zero", with(R"("mesh":0)", R"("mesh":01)"), false, false},
        {"text cut short", base.substr(0, base.size() - 3), false, false},
        {"64 levels of nesting", nested(64), false, true},
        {"65 levels of nesting", nested(65), false, false},
        {"text after a NUL byte", base + std::string(1, '\0') + "[[[", false, false},
        {"a name of bytes that are not UTF-8", with(R"("name":"n")", "\"name\":\"n\xff\xfe\""), false, false},
        {"a tab inside a string", with(R"("name":"n")", "\"name\":\"n\tm\""), false, false},
    };
    for (const Case& c : cases) {
        // Parses without exceptions: text that is not JSON gives a discarded value instead.
        const json document = json::parse(c.Text, nullptr, false);
        // There is no document to check for broken text, so its Wrong flag isn't compared; only
        // the one pass is judged on it.
        if (!document.is_discarded()) {
            EXPECT_EQ(WrongJsonType(document).has_value(), c.Wrong) << c.Label;
        }
        // The second argument is the deepest nesting allowed, which is why 64 levels pass and 65
        // don't.
        EXPECT_EQ(JsonTypesFit(c.Text, 64), c.Fits) << c.Label;
    }
}
