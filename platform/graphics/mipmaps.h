#pragma once

// A texture's smaller levels, made on the CPU: each level half the one above (rounded down, at
// least 1), every texel the area-weighted average of the texels it covers there (as stored, in
// bytes), averaged in linear light for sRGB colours (alpha is linear either way). The driver would build them on the
// rasteriser with a blit program of its own, compiled for every context and waited for level by
// level. Any thread.

#include "platform/graphics/image.h"

#include <cstdint>
#include <vector>

namespace Platform::Graphics {

// Levels 1 and on of the RGBA8 texels `pixels` (width x height, any row order), down to 1 x 1.
std::vector<Image> MipLevels(const std::uint8_t* pixels, int width, int height, bool srgb);

} // namespace Platform::Graphics
