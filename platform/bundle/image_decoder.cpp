/*
 * Recognises an image by its leading bytes and decodes it to tightly packed RGBA. DecodeImage
 * picks the decoder. The PNG and WebP paths read the size from the header, pass it to ChargeImage
 * and only then allocate and decode, so an oversized image is refused before its pixel memory is
 * taken. The budget is the state that outlives a call, and nothing here gives a charge back when
 * decoding fails afterwards.
 */
#include "platform/bundle/image_decoder.h"

#include "platform/bundle/gltf_template_loader.h"
#include "platform/bundle/jpeg_decoder.h"

#include <fmt/format.h>
#include <spng.h>
#include <webp/decode.h>

#include <cstring>
#include <limits>
#include <memory>

namespace Platform {

namespace {

bool IsPng(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t k_Magic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= sizeof k_Magic && std::memcmp(b.data(), k_Magic, sizeof k_Magic) == 0;
}

// A RIFF container holds its tag, a four-byte length, then the form type at offset 8; the 12-byte
// minimum keeps both comparisons inside the span.
bool IsWebp(std::span<const std::uint8_t> b) {
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0;
}

// Ancillary chunks (text, profiles) are not read, so a package needs little room for them.
constexpr std::size_t k_PngChunkLimit = 4u << 20;
constexpr std::size_t k_PngChunkCache = 8u << 20;

DecodedImage DecodePng(std::span<const std::uint8_t> bytes, DecodeBudget& budget, const std::string& what) {
    // Owned by a smart pointer because every check below may throw.
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    if (!ctx) throw std::bad_alloc();
    auto check = [&](int status) {
        if (status != 0) throw PackageError(what + ": " + spng_strerror(status));
    };
    // The limits must be set before the first call that reads chunks.
    check(spng_set_chunk_limits(ctx.get(), k_PngChunkLimit, k_PngChunkCache));
    check(spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()));
    spng_ihdr header{};
    check(spng_get_ihdr(ctx.get(), &header));
    ChargeImage(header.width, header.height, budget, what);
    std::size_t size = 0;
    check(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size));
    // The decoder writes by its own size while readers of Pixels count on Width * Height * 4, so
    // the two must agree: 3 x 2 pixels give 24 bytes.
    if (size != static_cast<std::size_t>(header.width) * header.height * 4) throw PackageError(what + ": unreadable PNG");
    DecodedImage out;
    out.Width = static_cast<int>(header.width);
    out.Height = static_cast<int>(header.height);
    out.Pixels.resize(size);
    // libspng inflates only as much as the rows need, so a stream that inflates to gigabytes
    // behind a small image costs no more than the image.
    check(spng_decode_image(ctx.get(), out.Pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS));
    return out;
}

DecodedImage DecodeWebp(std::span<const std::uint8_t> bytes, DecodeBudget& budget, const std::string& what) {
    int width = 0, height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0)
        throw PackageError(what + ": unreadable WebP image");
    ChargeImage(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), budget, what);
    DecodedImage out;
    out.Width = width;
    out.Height = height;
    out.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // The stride is width * 4, with no padding between rows; a null result means failure, and the
    // partly filled buffer is dropped by the throw.
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.Pixels.data(), out.Pixels.size(), width * 4))
        throw PackageError(what + ": the WebP image does not decode");
    return out;
}

} // namespace

void ChargeImage(std::uint64_t width, std::uint64_t height, DecodeBudget& budget, const std::string& what) {
    // PNG sides stay below 2^31, so even the largest product fits in 64 bits.
    const std::uint64_t bytes = width * height * 4;
    // Comparing with what is left, instead of adding to Used(), avoids an overflowing sum.
    if (bytes > budget.Limit() - budget.Used())
        throw PackageError(fmt::format("{}: the image is too large: {} x {} pixels take {} bytes decoded, more than the {} "
                                       "bytes a package of {} bytes may decode to ({} MiB plus {} times its size)",
                                       what, width, height, bytes, budget.Limit() - budget.Used(), budget.PackageBytes(),
                                       DecodeBudget::k_Floor >> 20, DecodeBudget::k_PerByte));
    budget.Charge(bytes, what);
}

// The signatures exclude one another, so the order of the tests does not matter.
DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, DecodeBudget& budget, const std::string& what) {
    if (IsPng(bytes)) return DecodePng(bytes, budget, what);
    if (IsJpeg(bytes)) return DecodeJpeg(bytes, budget, what);
    if (IsWebp(bytes)) return DecodeWebp(bytes, budget, what);
    throw PackageError(what + ": not a PNG, JPEG or WebP image");
}

} // namespace Platform
