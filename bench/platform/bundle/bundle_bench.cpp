// Loading a large content package (tens of MB of mesh data) against TinyGLTF's own parse of the
// same bytes. Our load is that parse plus the checks and the conversion into templates, so the
// ratio of the two is our overhead; BM_LoadOverheadRatio measures both alternately in one loop
// and reports it as the counter "ratio", for each package. A package of many small meshes does
// the same for the cost of each mesh and node rather than of each byte, and a package of many
// long clips for the cost of reading animations.

#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/gltf.h"
#include "platform/bundle/package_builder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Built once, on the first call, and kept for the life of the process. Each benchmark fetches the
// reference before its loop, so the building is not timed, and a benchmark run again with more
// iterations gets the same bytes.
const std::vector<std::uint8_t>& LargePackage() {
    // Two spheres of 1025 x 513 vertices: about 50 MB of positions, normals and indices.
    static const std::vector<std::uint8_t> bytes = [] {
        nlohmann::json description = {{"name", "large"}, {"meshes", nlohmann::json::array()}, {"nodes", nlohmann::json::array()}};
        // The vertices of a sphere are (segments + 1) x (rings + 1), and its triangles segments x
        // rings x 2. Here that is 525,825 vertices of 24 bytes and 3,145,728 indices of 4 bytes,
        // about 12.6 MB each, so some 25 MB a sphere.
        for (int i = 0; i < 2; ++i) {
            const std::string name = "sphere" + std::to_string(i);
            description["meshes"].push_back(
                {{"name", name}, {"type", "sphere"}, {"radius", 1.0 + i}, {"segments", 1024}, {"rings", 512}});
            description["nodes"].push_back({{"name", name}, {"mesh", name}});
        }
        return Platform::BuildPackage(description);
    }();
    return bytes;
}

// One model of 1,000 parts: a root whose 1,000 children each show a mesh of their own (a sphere
// of 35 vertices and 48 triangles, no two alike) in one of eight materials.
const std::vector<std::uint8_t>& ManyMeshesPackage() {
    static const std::vector<std::uint8_t> bytes = [] {
        constexpr int k_Meshes = 1000, k_Materials = 8;
        nlohmann::json description = {{"name", "parts"},
                                      {"meshes", nlohmann::json::array()},
                                      {"materials", nlohmann::json::array()},
                                      {"nodes", nlohmann::json::array()}};
        for (int m = 0; m < k_Materials; ++m)
            description["materials"].push_back({{"name", "paint" + std::to_string(m)}, {"color", {0.1 * m, 0.5, 0.9, 1.0}}});
        nlohmann::json parts = nlohmann::json::array();
        for (int i = 0; i < k_Meshes; ++i) {
            const std::string name = "part" + std::to_string(i);
            // The radius grows with i, from 0.01 to 1.009, which is what keeps the meshes
            // different from each other.
            description["meshes"].push_back(
                {{"name", name}, {"type", "sphere"}, {"radius", 0.01 + 0.001 * i}, {"segments", 6}, {"rings", 4}});
            // The parts fill a grid of 10 x 10 x 10, and the materials go round in turn: part 347
            // stands at (7, 4, 3) and wears paint3, as 347 % 8 is 3.
            parts.push_back({{"name", name},
                             {"position", {i % 10, (i / 10) % 10, i / 100}},
                             {"mesh", name},
                             {"materials", {"paint" + std::to_string(i % k_Materials)}}});
        }
        description["nodes"].push_back({{"name", "parts"}, {"children", std::move(parts)}});
        return Platform::BuildPackage(description);
    }();
    return bytes;
}

// The large package as gltfpack writes it by default (KHR_mesh_quantization: 16-bit positions,
// 8-bit normals), made once with Debian's gltfpack; empty when gltfpack is not installed.
const std::vector<std::uint8_t>& QuantizedPackage() {
    static const std::vector<std::uint8_t> bytes = [] {
        // The process id in the name keeps two benchmark processes running at once out of each
        // other's directory.
        const auto dir = std::filesystem::temp_directory_path() / ("orvanto-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const auto in = dir / "large.glb", out = dir / "large-packed.glb";
        // The stream is a temporary, so it is closed at the end of this statement and the input is
        // fully written before gltfpack opens it.
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(LargePackage().data()), static_cast<std::streamsize>(LargePackage().size()));
        std::vector<std::uint8_t> packed;
        const std::string command = "/usr/bin/gltfpack -i '" + in.string() + "' -o '" + out.string() + "' > /dev/null 2>&1";
        // Any status but 0, from a missing program or a failed run, leaves packed empty. Callers
        // must check for that before their loop and skip. As the result is static, gltfpack is not
        // tried a second time.
        if (std::system(command.c_str()) == 0) {
            std::ifstream file(out, std::ios::binary);
            packed.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        std::filesystem::remove_all(dir);
        return packed;
    }();
    return bytes;
}

// 200 clips of 2,000 keys, each moving one of 200 nodes: a float translation and a rotation
// of normalized 16-bit integers (as gltfpack writes them), about 10 MB of keys.
const std::vector<std::uint8_t>& AnimatedPackage() {
    // The GLB is put together by hand: the loop fills the JSON and the binary chunk side by side,
    // then both are padded and framed with their headers.
    static const std::vector<std::uint8_t> bytes = [] {
        constexpr int k_Clips = 200, k_Keys = 2000;
        nlohmann::json json = {{"asset", {{"version", "2.0"}}}, {"scene", 0}};
        std::vector<std::uint8_t> bin;
        // Appends one array to the binary chunk with a buffer view and an accessor of its own, and
        // returns the accessor's index for the samplers to name. The accessor's count is fixed at
        // k_Keys, so the data must hold exactly that many elements of the given type.
        auto add = [&](const void* data, std::size_t size, int componentType, const char* type, bool normalized) {
            // The offset is read before the data goes in, and the length leaves out the padding
            // added after it. The padding starts the next view on a multiple of 4, as float data
            // needs. The first push_back turns the missing JSON value into an array.
            json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}});
            const auto* p = static_cast<const std::uint8_t*>(data);
            bin.insert(bin.end(), p, p + size);
            while (bin.size() % 4 != 0) bin.push_back(0);
            nlohmann::json accessor = {{"bufferView", json["bufferViews"].size() - 1},
                                       {"componentType", componentType},
                                       {"count", k_Keys},
                                       {"type", type}};
            if (normalized) accessor["normalized"] = true;
            json["accessors"].push_back(accessor);
            return json["accessors"].size() - 1;
        };
        nlohmann::json children = nlohmann::json::array();
        for (int c = 0; c < k_Clips; ++c) {
            std::vector<float> times(k_Keys), translations(k_Keys * 3);
            std::vector<std::int16_t> rotations(k_Keys * 4);
            for (int k = 0; k < k_Keys; ++k) {
                // The clip number shifts the phase, so no two clips hold the same curves.
                const float a = 0.001f * static_cast<float>(k + c);
                // Thirty keys a second: the last key, 1999, is at about 66.6 s.
                times[static_cast<std::size_t>(k)] = static_cast<float>(k) / 30.0f;
                const float t[3] = {std::sin(a), std::cos(a), 0.5f * a};
                std::memcpy(&translations[static_cast<std::size_t>(k) * 3], t, sizeof t);
                // A unit quaternion in the order x, y, z, w: a turn about Y by 2a. Its parts stay
                // within -1 and 1, so scaled by 32767 they fit a signed 16-bit integer; a = 0
                // gives (0, 0, 0, 32767).
                const float q[4] = {0.0f, std::sin(a), 0.0f, std::cos(a)};
                for (int i = 0; i < 4; ++i)
                    rotations[static_cast<std::size_t>(k * 4 + i)] = static_cast<std::int16_t>(std::lround(q[i] * 32767.0f));
            }
            // Three accessors a clip, so clip c owns 3c, 3c + 1 and 3c + 2. They take 8,000 +
            // 24,000 + 16,000 bytes, which over 200 clips makes 9.6 MB.
            const auto input = add(times.data(), times.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT, "SCALAR", false);
            const auto moved = add(translations.data(), translations.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT, "VEC3", false);
            // The normalized flag tells a reader to scale the integers back to the range -1 to 1;
            // without it they would be taken as plain numbers up to 32767.
            const auto turned = add(rotations.data(), rotations.size() * 2, TINYGLTF_COMPONENT_TYPE_SHORT, "VEC4", true);
            json["nodes"].push_back(nlohmann::json::object({{"name", "part" + std::to_string(c)}}));
            // The part pushed just above is at index c for now. The root goes in front of all
            // parts after the loop, so the children and the channel targets already use c + 1.
            children.push_back(c + 1);
            // Both samplers share one time accessor. The sampler numbers 0 and 1 in the channels
            // count within this animation, while the node and accessor numbers count over the
            // whole document.
            json["animations"].push_back(
                {{"name", "clip" + std::to_string(c)},
                 {"samplers", {{{"input", input}, {"output", moved}}, {{"input", input}, {"output", turned}}}},
                 {"channels",
                  {{{"sampler", 0}, {"target", {{"node", c + 1}, {"path", "translation"}}}},
                   {{"sampler", 1}, {"target", {{"node", c + 1}, {"path", "rotation"}}}}}}});
        }
        // Putting the root first makes it node 0, the one the scene names, and moves each part up
        // by one to the index its clip targets.
        json["nodes"].insert(json["nodes"].begin(), nlohmann::json::object({{"name", "rig"}, {"children", children}}));
        json["scenes"] = {{{"name", "animated"}, {"nodes", {0}}}};
        json["buffers"] = {{{"byteLength", bin.size()}}};
        // GLB chunks must end on a multiple of 4 bytes. JSON is filled up with spaces, which a
        // parser ignores; the binary chunk was already filled up with zeros by add. This has to
        // come before the lengths are written.
        std::string text = json.dump();
        while (text.size() % 4 != 0) text += ' ';
        std::vector<std::uint8_t> glb;
        // Writes the lowest byte first whatever the machine's byte order, as GLB requires.
        auto word = [&](std::uint32_t v) {
            glb.insert(glb.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
        };
        word(0x46546C67); // "glTF"
        word(2);
        // The whole length: 12 bytes of file header, then each chunk with 8 bytes for its own
        // length and type.
        word(static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
        word(static_cast<std::uint32_t>(text.size()));
        word(0x4E4F534A); // "JSON"
        glb.insert(glb.end(), text.begin(), text.end());
        word(static_cast<std::uint32_t>(bin.size()));
        word(0x004E4942); // "BIN"
        glb.insert(glb.end(), bin.begin(), bin.end());
        return glb;
    }();
    return bytes;
}

// The baseline of the comparison. The model is local, so the time to free it counts too, as the
// bundle's does in OurLoad.
void TinyGltfParse(const std::vector<std::uint8_t>& bytes) {
    tinygltf::Model model;
    tinygltf::TinyGLTF gltf;
    // Makes the parser also keep the JSON text of extras and extensions, so this work is part of
    // the baseline.
    gltf.SetStoreOriginalJSONForExtrasAndExtensions(true);
    std::string error, warning;
    // A failed parse throws, so it cannot pass for a very fast one. Warnings are collected but do
    // not stop the run.
    if (!gltf.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), static_cast<unsigned int>(bytes.size())))
        throw std::runtime_error("TinyGLTF: " + error);
    benchmark::DoNotOptimize(model);
}

void OurLoad(const std::vector<std::uint8_t>& bytes) {
    std::string reason;
    auto bundle = Platform::AssetBundle::LoadFromMemory(bytes, &reason);
    if (!bundle) throw std::runtime_error("AssetBundle: " + reason);
    benchmark::DoNotOptimize(bundle);
}

void BM_TinyGltfParse(benchmark::State& state) {
    const auto& bytes = LargePackage();
    for (auto _ : state) TinyGltfParse(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_TinyGltfParse)->Unit(benchmark::kMillisecond);

void BM_AssetBundleLoad(benchmark::State& state) {
    const auto& bytes = LargePackage();
    for (auto _ : state) OurLoad(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_AssetBundleLoad)->Unit(benchmark::kMillisecond);

void BM_TinyGltfParseQuantized(benchmark::State& state) {
    const auto& bytes = QuantizedPackage();
    // Returning before the loop reports the benchmark as skipped, with this message, instead of
    // timing a parse of no bytes.
    if (bytes.empty()) return state.SkipWithError("gltfpack is not installed");
    for (auto _ : state) TinyGltfParse(bytes);
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_TinyGltfParseQuantized)->Unit(benchmark::kMillisecond);

void BM_AssetBundleLoadQuantized(benchmark::State& state) {
    const auto& bytes = QuantizedPackage();
    if (bytes.empty()) return state.SkipWithError("gltfpack is not installed");
    for (auto _ : state) OurLoad(bytes);
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_AssetBundleLoadQuantized)->Unit(benchmark::kMillisecond);

void BM_TinyGltfParseManyMeshes(benchmark::State& state) {
    const auto& bytes = ManyMeshesPackage();
    for (auto _ : state) TinyGltfParse(bytes);
    // Must match k_Meshes in ManyMeshesPackage, which is not visible here.
    state.counters["meshes"] = 1000;
}
BENCHMARK(BM_TinyGltfParseManyMeshes)->Unit(benchmark::kMillisecond);

void BM_AssetBundleLoadManyMeshes(benchmark::State& state) {
    const auto& bytes = ManyMeshesPackage();
    for (auto _ : state) OurLoad(bytes);
    state.counters["meshes"] = 1000;
}
BENCHMARK(BM_AssetBundleLoadManyMeshes)->Unit(benchmark::kMillisecond);

// Both loads of one package alternately in one loop, so that a machine whose load changes
// between two benchmarks of their own still gives a fair ratio.
void BM_AssetBundleLoadAnimated(benchmark::State& state) {
    const auto& bytes = AnimatedPackage();
    for (auto _ : state) OurLoad(bytes);
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_AssetBundleLoadAnimated)->Unit(benchmark::kMillisecond);

// Takes the function that makes the package, not its bytes, so a package is built only when its
// benchmark runs and not while the benchmarks are being registered.
void BM_LoadOverheadRatio(benchmark::State& state, const std::vector<std::uint8_t>& (*package)()) {
    const auto& bytes = package();
    if (bytes.empty()) return state.SkipWithError("the package could not be made (gltfpack is not installed)");
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, theirs{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        TinyGltfParse(bytes);
        // One reading ends the parse and starts our load, so no time falls between the two.
        auto t1 = Clock::now();
        OurLoad(bytes);
        auto t2 = Clock::now();
        theirs += t1 - t0;
        ours += t2 - t1;
    }
    // The ratio of the summed times, not the mean of each pass's ratio: 360 ms of ours against 300
    // ms of theirs gives 1.2, or 20% on top of the parse.
    state.counters["ratio"] = std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(theirs).count();
    state.counters["tinygltf_ms"] =
        std::chrono::duration<double, std::milli>(theirs).count() / static_cast<double>(state.iterations());
    state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours).count() / static_cast<double>(state.iterations());
}
// The time the library itself prints for these rows covers both loads together; the separate
// figures are in the counters. At least two seconds of running gives the sums more passes to even
// out noise.
BENCHMARK_CAPTURE(BM_LoadOverheadRatio, large, &LargePackage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_LoadOverheadRatio, quantized, &QuantizedPackage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_LoadOverheadRatio, many_meshes, &ManyMeshesPackage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_LoadOverheadRatio, animated, &AnimatedPackage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
