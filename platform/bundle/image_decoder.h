#pragma once

// PNG and JPEG images of packages decoded to 8-bit RGBA, with stb_image. The decoded size is
// charged to the load's budget before anything is decoded. Any thread.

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

// Throws PackageError "<what>: <reason>" for bytes that are not a PNG or JPEG image, or that
// would decode to more than the budget allows.
DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, DecodeBudget& budget, const std::string& what);

} // namespace Platform
