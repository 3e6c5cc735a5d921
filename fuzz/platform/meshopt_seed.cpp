// Writes the package fuzzer's EXT_meshopt_compression seeds with meshoptimizer's encoder, through
// the tests' writer (tests/platform/bundle/meshopt_writer.h): the unit box as gltfpack compresses
// it, and a box that uses every other mode and filter.
// Usage: meshopt_seed_writer BOX.glb FILTERS.glb

#include "meshopt_writer.h"

#include <cstdio>
#include <fstream>

namespace {

using namespace BundleTest;

// Exponential positions, indices as a sequence, and two more views the mesh does not use:
// octahedral normals (16-bit) and quaternions.
GltfFile EveryModeAndFilter() {
    GltfFile file = UnitBox(k_UInt);
    std::vector<float> positions(file.Json["accessors"][0]["count"].get<std::size_t>() * 3);
    std::memcpy(positions.data(), file.Bin.data(), positions.size() * 4);
    std::vector<std::uint32_t> exponential(positions.size());
    meshopt_encodeFilterExp(exponential.data(), positions.size() / 3, 12, 20, positions.data());
    std::memcpy(file.Bin.data(), exponential.data(), exponential.size() * 4);

    std::vector<float> units, rotations;
    for (int i = 0; i < 16; ++i) {
        units.insert(units.end(), {0.6f, i % 2 ? 0.8f : -0.8f, 0.0f, 0.0f});
        rotations.insert(rotations.end(), {0.0f, 0.0f, i % 2 ? 0.6f : -0.6f, 0.8f});
    }
    std::vector<std::int16_t> octahedral(units.size()), quaternions(rotations.size());
    meshopt_encodeFilterOct(octahedral.data(), 16, 8, 12, units.data());
    meshopt_encodeFilterQuat(quaternions.data(), 16, 8, 12, rotations.data());
    const int oct = file.View(octahedral, 8), quat = file.View(quaternions, 8);
    MeshoptCompress(file, {{0, "ATTRIBUTES", 12, "EXPONENTIAL"},
                           {1, "ATTRIBUTES", 12},
                           {2, "ATTRIBUTES", 8},
                           {3, "INDICES", 4},
                           {oct, "ATTRIBUTES", 8, "OCTAHEDRAL"},
                           {quat, "ATTRIBUTES", 8, "QUATERNION"}});
    return file;
}

bool Write(const char* path, const GltfFile& file) {
    const std::vector<std::uint8_t> glb = file.Glb();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(glb.data()), static_cast<std::streamsize>(glb.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: meshopt_seed_writer BOX.glb FILTERS.glb\n");
        return 2;
    }
    GltfFile box = UnitBox();
    MeshoptCompressBox(box);
    if (!Write(argv[1], box) || !Write(argv[2], EveryModeAndFilter())) {
        std::fprintf(stderr, "meshopt_seed_writer: cannot write the seeds\n");
        return 1;
    }
    return 0;
}
