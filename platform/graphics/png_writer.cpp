// EncodePng (declared in image.h): the picture is cut into strips of rows that are deflated at
// once on several threads, each strip ending on a byte boundary (a sync flush), and joined into
// one zlib stream, as a parallel gzip does. The strips are fixed by the picture's height alone,
// so the bytes never depend on how many threads there were or which finished first.
#include "platform/async/worker_pool.h"
#include "platform/graphics/graphics_error.h"
#include "platform/graphics/image.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform::Graphics {

namespace {

// Pictures of a rendered screen are mostly large flat areas: zlib's fastest level without a
// row filter makes them about as small as the "up" or "sub" filter does (within a fifth either
// way), and saves the filter's pass. Nothing that varies (no time chunk) goes into the file, so
// equal pixels give equal bytes.
constexpr int k_PngZlibLevel = 1;
// 64 rows of a phone's screen are about 200 KB of pixels: enough for zlib's 32 KB window to find
// what it would have found in one stream, and some 37 strips to share out on a 1080 x 2340 screen.
constexpr int k_PngStripRows = 64;
// Threads that help the encoding thread, shared by every encoding in the process.
constexpr std::size_t k_PngMaxHelpers = 3;

Platform::WorkerPool& PngHelpers() {
    static Platform::WorkerPool pool(std::clamp<std::size_t>(std::thread::hardware_concurrency() / 4, 1, k_PngMaxHelpers));
    return pool;
}

struct PngStrip {
    std::vector<std::uint8_t> Deflated;
    uLong Adler = 1;   // of the strip's raw rows (filter bytes and samples)
    uLong RawSize = 0; // their size
    uLong Crc = 0;     // of Deflated
    bool Failed = false;
};

// Rows [first, first + count) as PNG scanlines (a filter byte of 0, then the samples, alpha
// dropped for an opaque picture), deflated raw; the last strip ends the stream.
void DeflatePngStrip(const Image& image, bool opaque, int first, int count, bool last, PngStrip& strip) {
    const std::size_t channels = opaque ? 3 : 4;
    const std::size_t line = 1 + channels * static_cast<std::size_t>(image.Width);
    // One byte more: an opaque row's last pixel is copied whole, its alpha landing where the next
    // row's filter byte is written after it (or in that spare byte).
    std::vector<std::uint8_t> raw(line * static_cast<std::size_t>(count) + 1);
    for (int r = 0; r < count; ++r) {
        std::uint8_t* out = raw.data() + line * static_cast<std::size_t>(r);
        const std::uint8_t* in = image.At(0, first + r);
        *out++ = 0;
        if (opaque) {
            for (int x = 0; x < image.Width; ++x, in += 4, out += 3) std::memcpy(out, in, 4);
        } else {
            std::memcpy(out, in, 4 * static_cast<std::size_t>(image.Width));
        }
    }
    raw.pop_back();
    z_stream z{};
    if (deflateInit2(&z, k_PngZlibLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        strip.Failed = true;
        return;
    }
    // A sync flush adds at most a few bytes beyond the bound.
    strip.Deflated.resize(deflateBound(&z, static_cast<uLong>(raw.size())) + 16);
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = strip.Deflated.data();
    z.avail_out = static_cast<uInt>(strip.Deflated.size());
    const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // Room left over means the flush (or the end) was written whole.
    strip.Failed = (last ? status != Z_STREAM_END : status != Z_OK) || z.avail_in != 0 || z.avail_out == 0;
    strip.Deflated.resize(strip.Deflated.size() - z.avail_out);
    deflateEnd(&z);
    strip.Adler = adler32(1, raw.data(), static_cast<uInt>(raw.size()));
    strip.RawSize = static_cast<uLong>(raw.size());
    strip.Crc = crc32(0, strip.Deflated.data(), static_cast<uInt>(strip.Deflated.size()));
}

// Runs work(i) for every i below `count`, on the calling thread and on helpers that pick the
// next index as they come free; returns when all are done. A busy pool only means fewer helpers:
// one that starts after the calling thread has finished leaves at once.
template <typename Work>
void ForEachPngStrip(std::size_t count, const Work& work) {
    struct Shared {
        std::atomic<std::size_t> Next{0};
        std::mutex Mutex;
        std::condition_variable Left;
        std::size_t Inside = 0; // helpers in the loop (`work` lives on the caller's stack)
        bool Closed = false;    // the caller is done: no helper enters any more
    };
    auto shared = std::make_shared<Shared>();
    auto loop = [&shared = *shared, count, &work] {
        for (std::size_t i; (i = shared.Next.fetch_add(1)) < count;) work(i);
    };
    const std::size_t helpers = std::min(count > 0 ? count - 1 : 0, PngHelpers().ThreadCount());
    for (std::size_t h = 0; h < helpers; ++h)
        PngHelpers().Post([shared, loop] {
            {
                std::lock_guard lock(shared->Mutex);
                if (shared->Closed) return;
                ++shared->Inside;
            }
            loop();
            std::lock_guard lock(shared->Mutex);
            if (--shared->Inside == 0) shared->Left.notify_all();
        });
    loop();
    std::unique_lock lock(shared->Mutex);
    shared->Closed = true;
    shared->Left.wait(lock, [&] { return shared->Inside == 0; });
}

void AppendPngUint32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void AppendPngChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size) {
    AppendPngUint32(out, static_cast<std::uint32_t>(size));
    const auto* name = reinterpret_cast<const std::uint8_t*>(type);
    out.insert(out.end(), name, name + 4);
    uLong crc = crc32(0, name, 4);
    // (zlib's crc32 of a null buffer is its initial value, not the sum so far.)
    if (size) {
        out.insert(out.end(), data, data + size);
        crc = crc32(crc, data, static_cast<uInt>(size));
    }
    AppendPngUint32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

// A picture drawn over an opaque background (every screen) is written without its alpha channel,
// a quarter less to compress; it reads back with alpha 255 as before.
std::vector<std::uint8_t> EncodePng(const Image& image) {
    if (image.Empty() || image.Pixels.size() != static_cast<std::size_t>(image.Width) * image.Height * 4 ||
        image.Width > (1 << 24) || image.Height > (1 << 24))
        throw GraphicsError(fmt::format("cannot encode a {}x{} picture as PNG", image.Width, image.Height));
    const std::size_t strips = (static_cast<std::size_t>(image.Height) + k_PngStripRows - 1) / k_PngStripRows;
    std::vector<std::uint8_t> translucent(strips, 0);
    ForEachPngStrip(strips, [&](std::size_t s) {
        const std::size_t begin = s * k_PngStripRows * static_cast<std::size_t>(image.Width) * 4;
        const std::size_t end = std::min(image.Pixels.size(), begin + k_PngStripRows * static_cast<std::size_t>(image.Width) * 4);
        for (std::size_t i = begin + 3; i < end; i += 4) translucent[s] |= image.Pixels[i] != 255;
    });
    const bool opaque = std::find(translucent.begin(), translucent.end(), 1) == translucent.end();
    std::vector<PngStrip> parts(strips);
    ForEachPngStrip(strips, [&](std::size_t s) {
        const int first = static_cast<int>(s) * k_PngStripRows;
        DeflatePngStrip(image, opaque, first, std::min(k_PngStripRows, image.Height - first), s + 1 == strips, parts[s]);
    });

    std::size_t deflated = 0;
    uLong adler = 1;
    for (const PngStrip& strip : parts) {
        if (strip.Failed) throw GraphicsError(fmt::format("cannot encode a {}x{} picture as PNG", image.Width, image.Height));
        deflated += strip.Deflated.size();
        adler = adler32_combine(adler, strip.Adler, static_cast<z_off_t>(strip.RawSize));
    }
    std::vector<std::uint8_t> out;
    out.reserve(8 + 25 + 12 + 2 + deflated + 4 + 12);
    static constexpr std::uint8_t k_Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.insert(out.end(), std::begin(k_Signature), std::end(k_Signature));
    std::vector<std::uint8_t> header;
    AppendPngUint32(header, static_cast<std::uint32_t>(image.Width));
    AppendPngUint32(header, static_cast<std::uint32_t>(image.Height));
    // 8 bits a sample, RGB (2) or RGBA (6), deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(opaque ? 2 : 6), 0, 0, 0});
    AppendPngChunk(out, "IHDR", header.data(), header.size());

    // One IDAT: the zlib header (deflate, 32 KB window, fastest level), the strips, the Adler-32.
    const std::size_t idatSize = 2 + deflated + 4;
    AppendPngUint32(out, static_cast<std::uint32_t>(idatSize));
    const std::size_t crcFrom = out.size();
    out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
    uLong crc = crc32(0, out.data() + crcFrom, 6);
    for (const PngStrip& strip : parts) {
        out.insert(out.end(), strip.Deflated.begin(), strip.Deflated.end());
        crc = crc32_combine(crc, strip.Crc, static_cast<z_off_t>(strip.Deflated.size()));
    }
    const std::size_t adlerAt = out.size();
    AppendPngUint32(out, static_cast<std::uint32_t>(adler));
    crc = crc32(crc, out.data() + adlerAt, 4);
    AppendPngUint32(out, static_cast<std::uint32_t>(crc));
    AppendPngChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace Platform::Graphics
