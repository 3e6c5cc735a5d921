// Packages made to hurt the loader: byte ranges past their buffers, images and meshes whose few
// bytes decode to gigabytes or take minutes, node names and problems that multiply. Each is
// written here, at test time, and either refused with a message saying why or loaded, and the
// real program that loads it (`package inspect`) stays within the bound on what a load may
// allocate: 64 MiB plus 16 times the file's size.

#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/decode_budget.h"

#include "gltf_writer.h"
#include "platform/log/log.h"
#include "tests/support/run_viewer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>
#include <zlib.h>

#ifdef ORVANTO_HAS_DRACO
#include <draco/compression/encode.h>
#include <draco/mesh/mesh.h>
#endif

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace Platform;
using namespace BundleTest;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using TestSupport::TempFolder;

namespace {

struct Run {
    int Status = -1; // -1: killed by a signal
    std::string Output;
    std::uint64_t PeakBytes = 0;
    double Seconds = 0;
};

// Starts the program for the tests from a helper process forked while this test program is
// still small. A child's peak memory as the kernel reports it includes the memory of the process
// it was started from (exec keeps that process's high-water mark), so the program is not started
// from here, once the test has built large inputs.
class Spawner {
public:
    Spawner() {
        if (::pipe(m_Requests) != 0 || ::pipe(m_Replies) != 0) return;
        m_Pid = ::fork();
        if (m_Pid == 0) Serve();
        ::close(m_Requests[0]);
        ::close(m_Replies[1]);
    }
    ~Spawner() {
        if (m_Pid <= 0) return;
        ::close(m_Requests[1]);
        ::waitpid(m_Pid, nullptr, 0);
    }

    // `orvanto-viewer package inspect FILE`, its output in OUT.
    Run Inspect(const std::string& file, const std::string& out) {
        Run run;
        const std::string request = file + '\n' + out + '\n';
        if (m_Pid <= 0 || ::write(m_Requests[1], request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            return run;
        Reply reply{};
        if (::read(m_Replies[0], &reply, sizeof reply) != sizeof reply) return run;
        run.Status = reply.Status;
        run.PeakBytes = reply.PeakBytes;
        run.Seconds = reply.Seconds;
        std::ifstream in(out, std::ios::binary);
        run.Output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }

private:
    struct Reply {
        int Status;
        std::uint64_t PeakBytes;
        double Seconds;
    };

    std::string ReadLine() {
        std::string line;
        char c;
        while (::read(m_Requests[0], &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    [[noreturn]] void Serve() {
        ::close(m_Requests[1]);
        ::close(m_Replies[0]);
        for (;;) {
            const std::string file = ReadLine(), out = ReadLine();
            if (file.empty()) ::_exit(0);
            const auto start = std::chrono::steady_clock::now();
            const pid_t pid = ::fork();
            if (pid == 0) {
                const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(fd, 1);
                ::dup2(fd, 2);
                const std::string program = TestSupport::ViewerProgram();
                ::execl(program.c_str(), program.c_str(), "package", "inspect", file.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            int status = 0;
            rusage usage{};
            ::wait4(pid, &status, 0, &usage);
            Reply reply{WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<std::uint64_t>(usage.ru_maxrss) * 1024,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
            if (::write(m_Replies[1], &reply, sizeof reply) != sizeof reply) ::_exit(1);
        }
    }

    int m_Requests[2] = {-1, -1};
    int m_Replies[2] = {-1, -1};
    pid_t m_Pid = -1;
};

Spawner g_Spawner; // at start-up, while the test program is small

Run Inspect(const std::string& file, const TempFolder& folder) { return g_Spawner.Inspect(file, folder.File("inspect.out")); }

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A one-triangle package: what the program takes to start and load anything at all.
std::vector<std::uint8_t> Triangle() {
    GltfFile file;
    std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int pos = file.Accessor(file.View(tri), k_Float, 3, "VEC3");
    file.Json["meshes"] = json::array({{{"primitives", json::array({{{"attributes", {{"POSITION", pos}}}}})}}});
    file.Json["nodes"] = json::array({{{"name", "T"}, {"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"name", "tri"}, {"nodes", {0}}}});
    return file.Glb();
}

// The hostile package run by the program: its peak memory above the program's own, against
// the bound for the file (whose bytes the program also holds), printed as a table row.
struct Measured {
    Run Result;
    std::uint64_t Above = 0;
    std::uint64_t Bound = 0;
};

Measured InspectWithinBound(const std::string& label, const std::vector<std::uint8_t>& bytes) {
    TempFolder folder("orvanto-hostile");
    static const std::uint64_t baseline = [&] {
        const auto path = TempFolder("orvanto-hostile").Write("tri.glb", Text(Triangle()));
        return Inspect(path.string(), folder).PeakBytes;
    }();
    const auto path = folder.Write("hostile.glb", Text(bytes));
    Measured m;
    m.Result = Inspect(path.string(), folder);
    m.Above = m.Result.PeakBytes > baseline ? m.Result.PeakBytes - baseline : 0;
    m.Bound = DecodeBudget::k_Floor + DecodeBudget::k_PerByte * bytes.size() + bytes.size();
    std::printf("| %-44s | %10zu bytes | exit %d | %7.1f MiB above start (bound %7.1f MiB) | %6.2f s |\n", label.c_str(),
                bytes.size(), m.Result.Status, static_cast<double>(m.Above) / (1 << 20), static_cast<double>(m.Bound) / (1 << 20),
                m.Result.Seconds);
    return m;
}

#define EXPECT_WITHIN_BOUND(m)                                                                                                   \
    do {                                                                                                                         \
        EXPECT_NE((m).Result.Status, -1) << "the program crashed";                                                               \
        EXPECT_LE((m).Above, (m).Bound);                                                                                         \
    } while (0)

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    auto u32 = [&](std::uint32_t v) {
        for (int i = 3; i >= 0; --i) png.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    u32(static_cast<std::uint32_t>(::crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// An RGBA PNG of the given size whose image data is `idat` (a zlib stream).
std::vector<std::uint8_t> Png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& idat) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    for (std::uint32_t v : {width, height})
        for (int i = 3; i >= 0; --i) header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter variant, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", idat);
    Chunk(png, "IEND", {});
    return png;
}

// A zlib stream of one filter byte and a pixel, then `zeros` more zero bytes, compressed with
// run-length matches (about 1,000 to 1).
std::vector<std::uint8_t> InflatesTo(std::uint64_t zeros) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE);
    std::vector<std::uint8_t> out(deflateBound(&z, 1 << 20) * (zeros / (1 << 20) + 2) / 512 + (1 << 16));
    std::vector<std::uint8_t> block(1 << 20, 0);
    const std::uint8_t pixel[5] = {0, 10, 20, 30, 255};
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    z.next_in = const_cast<std::uint8_t*>(pixel);
    z.avail_in = sizeof pixel;
    deflate(&z, Z_NO_FLUSH);
    for (std::uint64_t left = zeros; left > 0;) {
        const auto n = static_cast<uInt>(std::min<std::uint64_t>(left, block.size()));
        z.next_in = block.data();
        z.avail_in = n;
        deflate(&z, Z_NO_FLUSH);
        left -= n;
    }
    z.avail_in = 0;
    while (deflate(&z, Z_FINISH) != Z_STREAM_END) {}
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<std::uint8_t> Jpeg(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 128), out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(context);
            o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, w, h, 3, rgb.data(), 90);
    return out;
}

// A textured quad whose one image is `image`, in the binary chunk.
std::vector<std::uint8_t> WithImage(const std::vector<std::uint8_t>& image) {
    GltfFile file;
    std::vector<float> quad = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<float> uv = {0, 0, 1, 0, 0, 1};
    const int pos = file.Accessor(file.View(quad), k_Float, 3, "VEC3");
    const int tex = file.Accessor(file.View(uv), k_Float, 3, "VEC2");
    file.Json["images"] = json::array({{{"name", "skin"}, {"bufferView", file.View(image)}, {"mimeType", "image/png"}}});
    file.Json["textures"] = json::array({{{"source", 0}}});
    file.Json["materials"] = json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
    file.Json["meshes"] = json::array(
        {{{"primitives", json::array({{{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", tex}}}, {"material", 0}}})}}});
    file.Json["nodes"] = json::array({{{"name", "Quad"}, {"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"name", "hostile"}, {"nodes", {0}}}});
    return file.Glb();
}

std::shared_ptr<AssetBundle> LoadHostile(const std::vector<std::uint8_t>& bytes, std::string& reason) {
    return AssetBundle::LoadFromMemory(bytes, &reason, "hostile.glb");
}

class HostilePackages : public ::testing::Test {
protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override { Log::SetConsoleEnabled(true); }
};

} // namespace

// Every range a package gives is checked against its buffer before it is read, and the refusal
// names the view, its bytes and the package.
TEST_F(HostilePackages, RangesPastTheirBufferAreRefusedNamingTheViewAndThePackage) {
    struct Case {
        const char* Label;
        std::function<void(GltfFile&)> Edit;
        const char* Expected;
    };
    const Case cases[] = {
        {"image view at 2^30 in an 8-byte buffer",
         [](GltfFile& f) {
             f.Json["bufferViews"][2] = {{"buffer", 0}, {"byteOffset", 1u << 30}, {"byteLength", 8}};
         },
         "invalid package \"hostile\": image 0 \"skin\": buffer view 2 (bytes 1073741824 to 1073741832) runs past buffer 0"},
        {"image view longer than its buffer", [](GltfFile& f) { f.Json["bufferViews"][2]["byteLength"] = 1u << 20; },
         "invalid package \"hostile\": image 0 \"skin\": buffer view 2 (bytes "},
        {"image view of a buffer that does not exist", [](GltfFile& f) { f.Json["bufferViews"][2]["buffer"] = 7; },
         "buffer \"7\" not found"},
        {"accessor view past its buffer",
         [](GltfFile& f) {
             f.Json.erase("images");
             f.Json.erase("textures");
             f.Json["bufferViews"][0]["byteOffset"] = 1ull << 40;
         },
         "invalid package \"hostile\": mesh \"mesh 0\" primitive 0: POSITION: accessor 0: buffer view 0 (bytes 1099511627776 "
         "to "},
    };
    for (const Case& c : cases) {
        GltfFile file;
        std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0}, uv = {0, 0, 1, 0, 0, 1};
        const int pos = file.Accessor(file.View(tri), k_Float, 3, "VEC3");
        const int tex = file.Accessor(file.View(uv), k_Float, 3, "VEC2");
        file.Json["images"] = json::array({{{"name", "skin"}, {"bufferView", file.View(std::vector<std::uint8_t>(8, 1))}}});
        file.Json["textures"] = json::array({{{"source", 0}}});
        file.Json["meshes"] =
            json::array({{{"primitives", json::array({{{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", tex}}}}})}}});
        file.Json["nodes"] = json::array({{{"name", "Quad"}, {"mesh", 0}}});
        file.Json["scenes"] = json::array({{{"name", "hostile"}, {"nodes", {0}}}});
        c.Edit(file);
        std::string reason;
        EXPECT_EQ(LoadHostile(file.Glb(), reason), nullptr) << c.Label;
        EXPECT_THAT(reason, HasSubstr(c.Expected)) << c.Label;
    }
}

// The 284-byte package of an image view at 2^30, run by the program: refused, not a crash.
TEST_F(HostilePackages, TheProgramRefusesAnImageViewPastItsBuffer) {
    GltfFile file;
    file.Bin.assign(8, 0);
    file.Json["bufferViews"] = json::array({{{"buffer", 0}, {"byteOffset", 1u << 30}, {"byteLength", 8}}});
    file.Json["images"] = json::array({{{"bufferView", 0}, {"mimeType", "image/png"}}});
    file.Json["scenes"] = json::array({{{"name", "tiny"}, {"nodes", json::array()}}});
    const Measured m = InspectWithinBound("image view at 2^30 in an 8-byte buffer", file.Glb());
    EXPECT_WITHIN_BOUND(m);
    EXPECT_EQ(m.Result.Status, 1) << m.Result.Output;
    EXPECT_THAT(m.Result.Output,
                HasSubstr("image 0: buffer view 0 (bytes 1073741824 to 1073741832) runs past buffer 0 (8 bytes)"));
}

// A 1 x 1 PNG whose image data inflates to 1.9 GB: libspng inflates what the one row needs.
TEST_F(HostilePackages, APngZlibBombCostsNoMoreThanItsImage) {
    const std::vector<std::uint8_t> png = Png(1, 1, InflatesTo(1900ull << 20));
    const std::vector<std::uint8_t> package = WithImage(png);
    const Measured m = InspectWithinBound("1x1 PNG inflating to 1.9 GB", package);
    EXPECT_WITHIN_BOUND(m);
    EXPECT_LE(m.Result.Seconds, 30.0) << "far beyond the time an inflate of the one row takes";
    std::string reason;
    auto bundle = LoadHostile(package, reason);
    if (bundle) {
        ASSERT_EQ(bundle->Assets()->Textures.size(), 1u);
        EXPECT_EQ(bundle->Assets()->Textures[0]->Width, 1);
        EXPECT_EQ(
            (std::vector<int>(bundle->Assets()->Textures[0]->Pixels->begin(), bundle->Assets()->Textures[0]->Pixels->end())),
            (std::vector<int>{10, 20, 30, 255}));
    } else {
        EXPECT_THAT(reason, HasSubstr("image 0 \"skin\": ")) << "a refusal names the image";
    }
}

// Images whose headers promise more than the package may decode to are refused before
// decoding, with their size; one of 60000 x 60000 is "too large", not of an unknown kind.
TEST_F(HostilePackages, ImagesLargerThanTheBoundAreRefusedWithTheirSize) {
    std::vector<std::uint8_t> idat;
    {
        const std::uint8_t row[5] = {0, 1, 2, 3, 4};
        uLongf size = compressBound(sizeof row);
        idat.resize(size);
        compress(idat.data(), &size, row, sizeof row);
        idat.resize(size);
    }
    std::string reason;
    EXPECT_EQ(LoadHostile(WithImage(Png(60000, 60000, idat)), reason), nullptr);
    EXPECT_THAT(reason, HasSubstr("image 0 \"skin\": the image is too large: 60000 x 60000 pixels"));

    std::vector<std::uint8_t> jpeg = Jpeg(16, 16);
    // The frame header (SOF0) gives height and width at bytes 5 to 8 of its segment.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0xEA, jpeg[i + 6] = 0x60, jpeg[i + 7] = 0xEA, jpeg[i + 8] = 0x60;
            break;
        }
    EXPECT_EQ(LoadHostile(WithImage(jpeg), reason), nullptr);
    EXPECT_THAT(reason, HasSubstr("image 0 \"skin\": the image is too large: 60000 x 60000 pixels"));
}

// A JPEG that repeats one scan many times would be decoded once per scan: refused by its count
// before any decoding, and ordinary JPEGs load.
TEST_F(HostilePackages, AJpegWithItsScanRepeatedIsRefusedBeforeDecoding) {
    const std::vector<std::uint8_t> jpeg = Jpeg(256, 256);
    std::string reason;
    ASSERT_NE(LoadHostile(WithImage(jpeg), reason), nullptr) << reason;

    // The scan: from its SOS marker to the end-of-image marker.
    std::size_t sos = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
    ASSERT_GT(sos, 0u);
    const std::vector<std::uint8_t> scan(jpeg.begin() + static_cast<std::ptrdiff_t>(sos), jpeg.end() - 2);
    std::vector<std::uint8_t> repeated(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(sos));
    for (int i = 0; i < 20000; ++i) repeated.insert(repeated.end(), scan.begin(), scan.end());
    repeated.insert(repeated.end(), {0xFF, 0xD9});
    const std::vector<std::uint8_t> package = WithImage(repeated);
    const Measured m = InspectWithinBound("JPEG with its scan repeated 20,000 times", package);
    EXPECT_WITHIN_BOUND(m);
    EXPECT_LE(m.Result.Seconds, 10.0);
    EXPECT_EQ(LoadHostile(package, reason), nullptr);
    EXPECT_THAT(reason, HasSubstr("image 0 \"skin\": the JPEG has more than 64 scans"));
}

#ifdef ORVANTO_HAS_DRACO
namespace {

// A Draco mesh in a package, its POSITION named for the extension.
std::vector<std::uint8_t> DracoPackage(const draco::EncoderBuffer& encoded, int positionId, std::size_t points) {
    GltfFile file;
    const int view = file.View(encoded.data(), encoded.size());
    file.Json["accessors"].push_back({{"componentType", k_Float}, {"count", points}, {"type", "VEC3"}});
    file.Json["meshes"] = json::array(
        {{{"name", "Grid"},
          {"primitives", json::array({{{"attributes", {{"POSITION", 0}}},
                                       {"extensions",
                                        {{"KHR_draco_mesh_compression",
                                          {{"bufferView", view}, {"attributes", {{"POSITION", positionId}}}}}}}}})}}});
    file.Json["nodes"] = json::array({{{"name", "Grid"}, {"mesh", 0}}});
    file.Json["scenes"] = json::array({{{"name", "hostile"}, {"nodes", {0}}}});
    file.Json["extensionsUsed"] = {"KHR_draco_mesh_compression"};
    file.Json["extensionsRequired"] = {"KHR_draco_mesh_compression"};
    return file.Glb();
}

// An n x n grid of vertices, two triangles per cell, built point by point: a triangle soup of
// this size takes Draco's deduplication tens of seconds. `generic` adds an attribute of 255 zeros
// that every point shares.
std::unique_ptr<draco::Mesh> Grid(int n, bool generic, int& positionId) {
    auto mesh = std::make_unique<draco::Mesh>();
    const auto points = static_cast<std::uint32_t>(n * n);
    auto point = [n](int x, int y) { return draco::PointIndex(static_cast<std::uint32_t>(y * n + x)); };
    mesh->set_num_points(points);
    draco::GeometryAttribute position;
    position.Init(draco::GeometryAttribute::POSITION, nullptr, 3, draco::DT_FLOAT32, false, sizeof(float) * 3, 0);
    const int positions = mesh->AddAttribute(position, true, points);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const glm::vec3 p(x, y, 0);
            mesh->attribute(positions)->SetAttributeValue(draco::AttributeValueIndex(point(x, y).value()), &p);
        }
    if (generic) {
        draco::GeometryAttribute zeros;
        zeros.Init(draco::GeometryAttribute::GENERIC, nullptr, 255, draco::DT_FLOAT32, false, sizeof(float) * 255, 0);
        draco::PointAttribute& extra = *mesh->attribute(mesh->AddAttribute(zeros, false, 1));
        const std::vector<float> value(255, 0.0f);
        extra.SetAttributeValue(draco::AttributeValueIndex(0), value.data());
        extra.SetExplicitMapping(points);
        for (std::uint32_t i = 0; i < points; ++i) extra.SetPointMapEntry(draco::PointIndex(i), draco::AttributeValueIndex(0));
    }
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            mesh->AddFace({point(x, y), point(x + 1, y), point(x, y + 1)});
            mesh->AddFace({point(x + 1, y), point(x + 1, y + 1), point(x, y + 1)});
        }
    positionId = static_cast<int>(mesh->attribute(positions)->unique_id());
    return mesh;
}

} // namespace

// A small Draco stream that describes a huge mesh is refused from its counts, before Draco
// allocates the mesh; every attribute counts, also one that glTF does not name.
TEST_F(HostilePackages, DracoMeshesAreChargedFromTheirHeadersBeforeDecoding) {
    struct Case {
        const char* Label;
        int Side;
        bool Generic;
        draco::MeshEncoderMethod Method;
        const char* Expected;
    };
    const Case cases[] = {
        {"Draco grid 700 x 700, edgebreaker", 700, false, draco::MESH_EDGEBREAKER_ENCODING, "Draco connectivity of"},
        // Sequential connectivity compresses less: the file's bound admits the faces, not the points.
        {"Draco grid 1000 x 1000, sequential", 1000, false, draco::MESH_SEQUENTIAL_ENCODING, "Draco attribute 0 of 3 components"},
        {"Draco GENERIC attribute of 255 floats", 160, true, draco::MESH_SEQUENTIAL_ENCODING,
         "Draco attribute 1 of 255 components"},
    };
    for (const Case& c : cases) {
        int positionId = 0;
        auto mesh = Grid(c.Side, c.Generic, positionId);
        draco::Encoder encoder;
        encoder.SetEncodingMethod(c.Method);
        encoder.SetSpeedOptions(5, 5);
        encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, 11);
        encoder.SetAttributeQuantization(draco::GeometryAttribute::GENERIC, 8);
        draco::EncoderBuffer encoded;
        ASSERT_TRUE(encoder.EncodeMeshToBuffer(*mesh, &encoded).ok()) << c.Label;
        const std::vector<std::uint8_t> package = DracoPackage(encoded, positionId, mesh->num_points());
        mesh.reset();
        const Measured m = InspectWithinBound(c.Label, package);
        EXPECT_WITHIN_BOUND(m);
        EXPECT_THAT(m.Result.Output, HasSubstr(c.Expected)) << c.Label;
        std::string reason;
        EXPECT_EQ(LoadHostile(package, reason), nullptr) << c.Label;
        EXPECT_THAT(reason, HasSubstr("invalid package \"hostile\": mesh \"Grid\" primitive 0: " + std::string(c.Expected)))
            << c.Label;
        EXPECT_THAT(reason, HasSubstr("the package would decode to more than")) << c.Label;
    }
}
#endif

namespace {

// A chain of `depth` nodes named by `name(i)`; the deepest carries `components`.
std::vector<std::uint8_t> Chain(int depth, const std::function<std::string(int)>& name, const json& components) {
    GltfFile file;
    json nodes = json::array();
    for (int i = 0; i < depth; ++i) {
        json node = {{"name", name(i)}};
        if (i + 1 < depth) node["children"] = {i + 1};
        if (i + 1 == depth && !components.empty()) node["extras"] = {{"components", components}};
        nodes.push_back(node);
    }
    file.Json["nodes"] = nodes;
    file.Json["scenes"] = json::array({{{"name", "hostile"}, {"nodes", {0}}}});
    return file.Glb();
}

} // namespace

// Node paths are spelled out only for messages, with long names cut: memory and time stay
// linear in the file, and the output grows with the number of problems, not with their names.
TEST_F(HostilePackages, LongNamesDeepPathsAndManyProblemsStayLinear) {
    struct Case {
        const char* Label;
        std::vector<std::uint8_t> Bytes;
        std::size_t Problems;
    };
    json twoThousand = json::array(), twoHundred = json::array();
    for (int i = 0; i < 2000; ++i) twoThousand.push_back({{"type", "NoSuchComponent"}});
    for (int i = 0; i < 200; ++i) twoHundred.push_back({{"type", std::string(9600, static_cast<char>('a' + i % 26))}});
    const Case cases[] = {
        {"128 nested nodes, 200 KB names",
         Chain(128, [](int i) { return std::string(200000, static_cast<char>('a' + i % 26)); }, {}), 0},
        {"128 nested 15,000-char names, 2,000 problems",
         Chain(
             128, [](int i) { return std::string(15000, static_cast<char>('a' + i % 26)); }, twoThousand),
         2000},
        {"200 components with 9,600-char type names",
         Chain(
             1, [](int) { return std::string("Holder"); }, twoHundred),
         200},
    };
    for (const Case& c : cases) {
        const Measured m = InspectWithinBound(c.Label, c.Bytes);
        EXPECT_WITHIN_BOUND(m);
        EXPECT_LE(m.Result.Seconds, 20.0) << c.Label;
        EXPECT_EQ(m.Result.Status, c.Problems ? 1 : 0) << c.Label << "\n" << FirstLine(m.Result.Output);
        // The listing names 128 nodes at most; each problem line stays under a few KB.
        EXPECT_LE(m.Result.Output.size(), 400000 + c.Problems * 2048) << c.Label;
        if (c.Problems) {
            EXPECT_THAT(m.Result.Output, HasSubstr(std::to_string(c.Problems) + " problems:")) << c.Label;
        }
    }
}
