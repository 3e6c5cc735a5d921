#pragma once

// Images of packages (PNG, JPEG, WebP) decoded to 8-bit RGBA. Every decoder is given its limits
// before it runs: the decoded size is charged to the load's budget from the image's header, PNG
// inflation stops at the image's own size (libspng), JPEG scans and decoding work are bounded
// (jpeg_decoder.h), WebP goes through libwebp into a buffer of the header's size. Any thread.

#include "platform/bundle/decode_budget.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Platform {

struct DecodedImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels; // Width * Height * 4, top row first
};

// Throws PackageError "<what>: <reason>" for bytes that are not an image of a supported kind, or
// that would decode to more than the budget allows (saying how large the image is).
DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, DecodeBudget& budget, const std::string& what);

// Charges width x height x 4 bytes for `what`, refusing an image larger than the budget allows
// with its size in the message.
void ChargeImage(std::uint64_t width, std::uint64_t height, DecodeBudget& budget, const std::string& what);

} // namespace Platform
