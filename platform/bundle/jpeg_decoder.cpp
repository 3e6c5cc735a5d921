#include "platform/bundle/jpeg_decoder.h"

#include "platform/bundle/gltf_template_loader.h"

#include <fmt/format.h>

#include <cstring>
#include <limits>
#include <memory>

// The one compiled copy of stb_image in the program, with every function private to this file:
// libdraco exports a copy of its own, and exported functions would bind to whichever copy the
// dynamic linker finds first. Only the JPEG decoder is compiled.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS_OVERRIDE
#define STBI_MAX_DIMENSIONS 65535 // a JPEG frame's own limit
// Its SSE2 paths pass shifts as function arguments, which GCC refuses once the sanitizers keep them
// from being folded to constants.
#define STBI_NO_SIMD
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-declarations"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace Platform {

namespace {

struct JpegLayout {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint64_t Scans = 0;
};

// A DHT segment's tables: stb_image trusts the code counts of each, and a table of more than
// 256 codes would be written past its arrays.
void CheckHuffmanTables(std::span<const std::uint8_t> segment, const std::string& what) {
    std::size_t at = 0;
    while (at < segment.size()) {
        if (segment.size() - at < 17) throw PackageError(what + ": a JPEG Huffman table is cut short");
        const std::uint8_t kind = segment[at];
        if ((kind >> 4) > 1 || (kind & 15) > 3) throw PackageError(what + ": a JPEG Huffman table has a bad class or number");
        std::size_t codes = 0;
        for (std::size_t k = 1; k <= 16; ++k) codes += segment[at + k];
        if (codes > 256) throw PackageError(what + ": a JPEG Huffman table has more than 256 codes");
        at += 17 + codes;
        if (at > segment.size()) throw PackageError(what + ": a JPEG Huffman table runs past its segment");
    }
}

// The frame size and the number of scans, from one walk over the markers. Entropy-coded data
// after a scan header runs to the next marker that is not a stuffed 0xFF or a restart marker.
JpegLayout ReadLayout(std::span<const std::uint8_t> b, const std::string& what) {
    JpegLayout out;
    bool frame = false;
    std::size_t i = 2;
    auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(b[at] << 8 | b[at + 1]); };
    while (i < b.size()) {
        if (b[i] != 0xFF) throw PackageError(what + ": a JPEG marker is missing at byte " + std::to_string(i));
        while (i < b.size() && b[i] == 0xFF) ++i; // fill bytes
        if (i >= b.size()) break;
        const std::uint8_t marker = b[i++];
        if (marker == 0xD9) break;                                          // end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        if (i + 2 > b.size()) break;
        const std::uint32_t length = u16(i);
        if (length < 2 || i + length > b.size()) throw PackageError(what + ": a JPEG segment runs past the image");
        if (marker == 0xC4) CheckHuffmanTables(b.subspan(i + 2, length - 2), what);
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof && length >= 7) {
            out.Height = u16(i + 3);
            out.Width = u16(i + 5);
            frame = true;
        }
        i += length;
        if (marker == 0xDA) {
            if (++out.Scans > static_cast<std::uint64_t>(k_MaxJpegScans))
                throw PackageError(fmt::format("{}: the JPEG has more than {} scans", what, k_MaxJpegScans));
            while (i + 1 < b.size() && !(b[i] == 0xFF && b[i + 1] != 0x00 && !(b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7))) ++i;
            if (i + 1 >= b.size()) break;
        }
    }
    if (!frame || out.Width == 0 || out.Height == 0) throw PackageError(what + ": the JPEG has no frame header with a size");
    return out;
}

} // namespace

bool IsJpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes, DecodeBudget& budget, const std::string& what) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw PackageError(what + ": too large");
    const JpegLayout layout = ReadLayout(bytes, what);
    ChargeImage(layout.Width, layout.Height, budget, what);
    const std::uint64_t work = static_cast<std::uint64_t>(layout.Width) * layout.Height * layout.Scans;
    const std::uint64_t maxWork = k_JpegWorkPasses * (budget.Limit() / 4);
    if (work > maxWork)
        throw PackageError(fmt::format("{}: the JPEG's {} scans over {} x {} pixels are more decoding work than a package "
                                       "of this size may ask for",
                                       what, layout.Scans, layout.Width, layout.Height));
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4), stbi_image_free);
    if (!pixels || static_cast<std::uint32_t>(w) != layout.Width || static_cast<std::uint32_t>(h) != layout.Height)
        throw PackageError(what + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable JPEG"));
    DecodedImage out;
    out.Width = w;
    out.Height = h;
    out.Pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    return out;
}

} // namespace Platform
