#include "platform/graphics/graphics_error.h"
#include "platform/graphics/image.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

// PNG written in strips of rows, each strip deflated on its own thread (as pigz does): a raw
// deflate stream per strip, every one but the last ended on a byte boundary by a sync flush, so
// that the strips joined are one stream, with one Adler-32 made from the strips' own. A strip's
// size is fixed, not the number of threads, so equal pixels give equal bytes on any machine. Rows
// go unfiltered at zlib's fastest level: a rendered screen is mostly large flat areas, which
// that makes about as small as the "up" or "sub" filter does, without the filter's pass.

namespace Platform::Graphics {

namespace {

constexpr int k_ZlibLevel = 1;
constexpr int k_RowsPerStrip = 64;
constexpr unsigned k_MaxEncoderThreads = 8;

struct Strip {
    std::vector<std::uint8_t> Deflated;
    uLong Adler = 1;
    std::size_t RawBytes = 0;
    bool Failed = false;
};

// Rows [first, last) as PNG scanlines (filter byte 0, then RGB or RGBA), deflated raw.
void DeflateStrip(const Image& image, int first, int last, bool opaque, bool final, Strip& strip) {
    const std::size_t channels = opaque ? 3 : 4;
    const std::size_t lineBytes = 1 + static_cast<std::size_t>(image.Width) * channels;
    std::vector<std::uint8_t> raw(lineBytes * static_cast<std::size_t>(last - first));
    std::uint8_t* out = raw.data();
    for (int y = first; y < last; ++y) {
        *out++ = 0; // filter: none
        const std::uint8_t* in = image.At(0, y);
        if (!opaque) {
            out = std::copy_n(in, static_cast<std::size_t>(image.Width) * 4, out);
            continue;
        }
        for (int x = 0; x < image.Width; ++x, in += 4) out = std::copy_n(in, 3, out);
    }
    strip.RawBytes = raw.size();
    strip.Adler = adler32_z(1, raw.data(), raw.size());

    z_stream z{};
    if (deflateInit2(&z, k_ZlibLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        strip.Failed = true;
        return;
    }
    strip.Deflated.resize(deflateBound(&z, static_cast<uLong>(raw.size())) + 16);
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = strip.Deflated.data();
    z.avail_out = static_cast<uInt>(strip.Deflated.size());
    const int status = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
    strip.Failed = final ? status != Z_STREAM_END : (status != Z_OK || z.avail_in != 0);
    strip.Deflated.resize(z.total_out);
    deflateEnd(&z);
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: its length, type and data, and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    PutBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    PutBigEndian(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + typeAt, 4 + size)));
}

} // namespace

std::vector<std::uint8_t> EncodePng(const Image& image) {
    // Each strip's scanlines are held whole; 2^30 bytes a picture keeps every size in 32 bits.
    if (image.Empty() ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4 ||
        image.Pixels.size() > (std::size_t{1} << 30))
        throw GraphicsError(fmt::format("cannot encode a {}x{} picture as PNG", image.Width, image.Height));
    // A picture drawn over an opaque background (every screen) is written without its alpha
    // channel, a quarter less to compress; it reads back with alpha 255 as before.
    bool opaque = true;
    for (std::size_t i = 3; i < image.Pixels.size(); i += 4) opaque &= image.Pixels[i] == 255;

    const int strips = (image.Height + k_RowsPerStrip - 1) / k_RowsPerStrip;
    std::vector<Strip> parts(static_cast<std::size_t>(strips));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int s; (s = next.fetch_add(1)) < strips;) {
            const int first = s * k_RowsPerStrip;
            DeflateStrip(image, first, std::min(first + k_RowsPerStrip, image.Height), opaque, s == strips - 1,
                         parts[static_cast<std::size_t>(s)]);
        }
    };
    const unsigned helpers =
        std::min({std::max(std::thread::hardware_concurrency(), 1u), k_MaxEncoderThreads, static_cast<unsigned>(strips)}) - 1;
    {
        std::vector<std::jthread> threads;
        threads.reserve(helpers);
        try {
            for (unsigned i = 0; i < helpers; ++i) threads.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: the calling thread deflates what is left.
        }
        work();
    }

    std::vector<std::uint8_t> stream = {0x78, 0x01}; // zlib: deflate, 32 KB window, fastest level
    uLong adler = 1;
    for (const Strip& part : parts) {
        if (part.Failed) throw GraphicsError(fmt::format("cannot encode a {}x{} picture as PNG", image.Width, image.Height));
        stream.insert(stream.end(), part.Deflated.begin(), part.Deflated.end());
        adler = adler32_combine(adler, part.Adler, static_cast<z_off_t>(part.RawBytes));
    }
    PutBigEndian(stream, static_cast<std::uint32_t>(adler));

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.reserve(stream.size() + 64);
    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(image.Width));
    PutBigEndian(header, static_cast<std::uint32_t>(image.Height));
    header.insert(header.end(), {8, static_cast<std::uint8_t>(opaque ? 2 : 6), 0, 0, 0}); // depth, RGB or RGBA, ...
    PutChunk(out, "IHDR", header.data(), header.size());
    PutChunk(out, "IDAT", stream.data(), stream.size());
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace Platform::Graphics
