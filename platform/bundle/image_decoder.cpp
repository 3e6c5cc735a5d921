/*
 * Accepts an image by its leading bytes, reads its dimensions from the header, charges the budget
 * for them, and then decodes and copies the pixels out. The charge rests on the header's
 * dimensions alone, so a decode that yields another size is rejected.
 */
#include "platform/bundle/image_decoder.h"

#include "platform/bundle/gltf_template_loader.h"

#include <stb/stb_image.h>

#include <cstring>
#include <limits>
#include <memory>

namespace Platform {

namespace {

bool IsPng(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t k_Magic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length test comes first so that memcmp stays inside a short or empty span.
    return b.size() >= sizeof k_Magic && std::memcmp(b.data(), k_Magic, sizeof k_Magic) == 0;
}

bool IsJpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

} // namespace

DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, DecodeBudget& budget, const std::string& what) {
    // stb_image reads many more formats; packages carry only the two that glTF allows.
    if (!IsPng(bytes) && !IsJpeg(bytes)) throw PackageError(what + ": not a PNG or JPEG image");
    // stb_image takes the length as an int; a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw PackageError(what + ": too large");
    const int size = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels) || width <= 0 || height <= 0)
        throw PackageError(what + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable image"));
    // Widened before multiplying: two sides of INT_MAX times 4 still fit in 64 bits. 1024 x 512
    // charges 2,097,152 bytes.
    budget.Charge(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4, what);

    int w = 0, h = 0;
    // The last argument forces four channels, while `channels` receives the file's own count, so
    // sizes here use 4.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, 4),
                                                     stbi_image_free);
    if (!pixels || w != width || h != height)
        throw PackageError(what + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable image"));
    DecodedImage out;
    out.Width = w;
    out.Height = h;
    out.Pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    return out;
}

} // namespace Platform
