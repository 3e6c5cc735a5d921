// A textured model as an exporter writes it (a .gltf with its .bin and a PNG beside it) made into
// a package by the program, handed over, placed by a tap and photographed: the texture's colours
// are in the picture, and they were not in the room before.
#include "platform/graphics/image.h"

#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace Platform::Graphics;
namespace fs = std::filesystem;

// Runs the program through the shell with its standard output thrown away, and hands back what it
// wrote to standard error in `errors`. `arguments` goes into the command line as it is, so callers
// put their own single quotes around paths. Each call overwrites stderr.txt in `folder`, so the
// text is that of the latest run only.
int Viewer(const std::string& arguments, const TestSupport::TempFolder& folder, std::string* errors) {
    const std::string file = folder.File("stderr.txt");
    const int status =
        std::system(("'" + TestSupport::ViewerProgram() + "' " + arguments + " > /dev/null 2> '" + file + "'").c_str());
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    *errors = text.str();
    // std::system returns a wait status, not the exit code, so the code has to be taken out of it.
    // Anything but a normal exit becomes -1, which can't pass for the 0 the test asks for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A 0.4 m box standing on its node's origin; every face carries the whole 2 x 2 checker.
void WriteCheckerBox(const TestSupport::TempFolder& folder) {
    // The faces share no vertices, because each needs its own normal and texture coordinates at a
    // corner: 6 x 4 = 24 vertices and 6 x 6 = 36 indices, the counts the accessors below state.
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indices;
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& f : n) {
        // `u` is an axis lying in the face: x for the top and bottom, y for the four sides. `v` is
        // the cross product of `f` and `u`, so u x v points along `f` and the corners run
        // counter-clockwise seen from outside, which glTF takes as the front. For f = (0, 0, 1), u
        // = (0, 1, 0) and v = (-1, 0, 0).
        const float u[3] = {f[1] != 0 ? 1.0f : 0.0f, f[1] != 0 ? 0.0f : 1.0f, 0.0f};
        const float v[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
        const auto base = static_cast<std::uint16_t>(positions.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // The second coordinate is 1 at the corners where the face's `v` is -1, as glTF counts it
        // downwards from the picture's top.
        const float coords[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < 3; ++i) {
                // Half the edge is 0.2, and y is lifted by as much so that the box stands on the
                // origin: the bottom face gets -0.2 + 0.2 = 0, the top one 0.2 + 0.2 = 0.4. The
                // min and max of the position accessor must agree with this.
                positions.push_back(0.2f * (f[i] + corners[c][0] * u[i] + corners[c][1] * v[i]) + (i == 1 ? 0.2f : 0.0f));
                normals.push_back(f[i]);
            }
            uvs.insert(uvs.end(), {coords[c][0], coords[c][1]});
        }
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
    }
    std::string bin;
    // Every block starts at a multiple of 4 bytes. The sizes here, 288, 288, 192 and 72, are
    // multiples already, so no padding goes in and the offsets worked out from the vector sizes
    // hold.
    const auto append = [&](const void* data, std::size_t bytes) {
        bin.append(static_cast<const char*>(data), bytes);
        while (bin.size() % 4) bin.push_back('\0');
    };
    // The order of these four calls is the order of the buffer views below; changing one means
    // changing the other.
    append(positions.data(), positions.size() * 4);
    append(normals.data(), normals.size() * 4);
    append(uvs.data(), uvs.size() * 4);
    append(indices.data(), indices.size() * 2);
    folder.Write("Checker.bin", bin);

    // Red, green, blue and a near white, four bytes each. The white one counts for none of the
    // hues.
    Image checker(2, 2);
    const std::uint8_t texels[] = {230, 20, 20, 255, 20, 200, 30, 255, 20, 40, 230, 255, 250, 250, 250, 255};
    std::copy(std::begin(texels), std::end(texels), checker.Pixels.begin());
    // The space in the name is deliberate: the glTF refers to it as %20, so the build only finds
    // the picture if it decodes the URI.
    WritePng(checker, folder.File("checker colours.png"));

    // Normals take as many bytes as positions, so `p` serves both, and the views start at 0, p =
    // 288, 2p = 576 and 2p + u = 768.
    const std::size_t p = positions.size() * 4, u = uvs.size() * 4;
    nlohmann::json gltf = {
        {"asset", {{"version", "2.0"}, {"generator", "test exporter"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"name", "Checker"}, {"children", {1}}}, {{"name", "Box"}, {"mesh", 0}}}},
        {"meshes",
         {{{"name", "Box"},
           {"primitives",
            {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}}, {"indices", 3}, {"material", 0}}}}}}},
        {"materials", {{{"name", "Checked"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}}},
        {"textures", {{{"source", 0}, {"sampler", 0}}}},
        {"samplers", {{{"magFilter", 9728}, {"minFilter", 9728}, {"wrapS", 33071}, {"wrapT", 33071}}}},
        {"images", {{{"uri", "checker%20colours.png"}}}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", 5126},
           {"count", 24},
           {"type", "VEC3"},
           {"min", {-0.2, 0, -0.2}},
           {"max", {0.2, 0.4, 0.2}}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", 24}, {"type", "VEC3"}},
          {{"bufferView", 2}, {"componentType", 5126}, {"count", 24}, {"type", "VEC2"}},
          {{"bufferView", 3}, {"componentType", 5123}, {"count", 36}, {"type", "SCALAR"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", p}},
          {{"buffer", 0}, {"byteOffset", p}, {"byteLength", p}},
          {{"buffer", 0}, {"byteOffset", 2 * p}, {"byteLength", u}},
          {{"buffer", 0}, {"byteOffset", 2 * p + u}, {"byteLength", indices.size() * 2}}}},
        {"buffers", {{{"uri", "Checker.bin"}, {"byteLength", bin.size()}}}},
    };
    folder.Write("Checker.gltf", gltf.dump(2));
}

// Pixels that are plainly one of the checker's red, green and blue.
struct Hues {
    int Red = 0, Green = 0, Blue = 0;
};
// Compares the channels with each other, so a texel that is evenly darkened by the lighting still
// counts: red (230, 20, 20) passes as 20 < 57, and at half brightness (115, 10, 10) passes as 10 <
// 28. Greys and whites fail, since no channel stands out.
Hues Count(const Image& image) {
    Hues h;
    for (std::size_t i = 0; i < image.Pixels.size(); i += 4) {
        const int r = image.Pixels[i], g = image.Pixels[i + 1], b = image.Pixels[i + 2];
        h.Red += r > 110 && g < r / 4 && b < r / 4;
        h.Green += g > 90 && r < g / 3 && b < g / 3;
        h.Blue += b > 110 && r < b / 4 && g < b / 3;
    }
    return h;
}

// Finds a snapshot by the end of its file name, whatever comes before the dash. With several
// matches the directory's order decides, so a scenario should use each snapshot name once; with
// none the path is empty.
fs::path Shot(const fs::path& folder, const std::string& reason) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().ends_with("-" + reason + ".png")) return entry.path();
    return {};
}

TEST(TexturedPackage, AModelFromAGltfIsHandedOverPlacedByATapAndShowsItsTexture) {
    TestSupport::TempFolder folder;
    WriteCheckerBox(folder);
    std::string errors;
    ASSERT_EQ(Viewer("package build '" + folder.File("Checker.gltf") + "' '" + folder.File("checker.glb") + "'", folder, &errors),
              0)
        << errors;
    // With the source picture gone, the colours in the later snapshot can't have been read from
    // it.
    fs::remove(folder.File("checker colours.png")); // the package holds its own copy

    // The first snapshot comes before the tap and the second after the placing is confirmed, so
    // the two differ by the placed model. Each follows a half-second wait.
    const nlohmann::json scenario = {
        {"description", "A textured model from an exporter, handed over and placed on the floor."},
        {"steps",
         {{{"time", 0}, {"do", "handover"}, {"package", folder.File("checker.glb")}, {"name", "Checker"}},
          {{"do", "wait"}, {"state", "ObjectPlacing"}, {"timeout", 10}},
          {{"do", "wait"}, {"seconds", 0.5}},
          {{"do", "snapshot"}, {"name", "before"}},
          {{"do", "tap"}, {"world", {0, 0, 0.5}}},
          {{"do", "expectState"}, {"state", "Presentation"}},
          {{"do", "expectEvent"}, {"event", "AssetBundlePlaced"}},
          {{"do", "wait"}, {"seconds", 0.5}},
          {{"do", "snapshot"}, {"name", "placed"}},
          {{"do", "quit"}}}},
    };
    const std::string file = folder.Write("checker.scenario.json", scenario.dump(2)).string();
    ASSERT_EQ(
        Viewer("run --scenario '" + file + "' --snapshot-scale 0.25 --snapshots '" + folder.File("shots") + "'", folder, &errors),
        0)
        << errors;

    const fs::path before = Shot(folder.File("shots"), "before"), placed = Shot(folder.File("shots"), "placed");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(placed.empty());
    // Both pictures go through the same count, so the room's own colours are measured by the rule
    // that the texture must pass.
    const Hues room = Count(LoadPicture(before)), shown = Count(LoadPicture(placed));
    // At a quarter of 1080 x 2340 a 0.4 m box a metre away covers thousands of pixels; each of
    // the three coloured quarters of a face is hundreds of them.
    EXPECT_LT(room.Red + room.Green + room.Blue, 20) << room.Red << " " << room.Green << " " << room.Blue;
    EXPECT_GT(shown.Red, 150);
    EXPECT_GT(shown.Green, 150);
    EXPECT_GT(shown.Blue, 150);
}

} // namespace
