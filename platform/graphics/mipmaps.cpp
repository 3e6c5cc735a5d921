#include "platform/graphics/mipmaps.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Platform::Graphics {

namespace {

struct Tap {
    int From = 0;
    float Weight = 0.0f;
};

// The source texels under each of `to` texels of a row of `from`, weighted by how much of the
// destination texel they cover.
std::vector<std::vector<Tap>> Taps(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double low = i * scale, high = (i + 1) * scale;
        for (int s = static_cast<int>(std::floor(low)); s < from && s < high; ++s) {
            const double covered = std::min<double>(s + 1, high) - std::max<double>(s, low);
            if (covered > 0.0) taps[static_cast<std::size_t>(i)].push_back({s, static_cast<float>(covered / scale)});
        }
    }
    return taps;
}

// A byte's value in light: sRGB decoded, or as it is.
struct ByteLight {
    std::array<float, 256> Linear{}, Srgb{};
    // The light halfway between each sRGB byte and the next: a value's byte is how many lie below
    // it. Near, by 4096ths of light: where the count starts.
    std::array<float, 255> SrgbSteps{};
    std::array<std::uint8_t, 4097> SrgbNear{};
    ByteLight() {
        const auto decode = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        for (int i = 0; i < 256; ++i) {
            Linear[static_cast<std::size_t>(i)] = static_cast<float>(i / 255.0);
            Srgb[static_cast<std::size_t>(i)] = static_cast<float>(decode(i / 255.0));
        }
        for (int i = 0; i < 255; ++i) SrgbSteps[static_cast<std::size_t>(i)] = static_cast<float>(decode((i + 0.5) / 255.0));
        for (std::size_t i = 0; i < SrgbNear.size(); ++i)
            SrgbNear[i] = static_cast<std::uint8_t>(
                std::upper_bound(SrgbSteps.begin(), SrgbSteps.end(), static_cast<float>(i) / 4096.0f) - SrgbSteps.begin());
    }
    std::uint8_t Byte(float light, bool srgb) const {
        light = std::clamp(light, 0.0f, 1.0f);
        if (!srgb) return static_cast<std::uint8_t>(light * 255.0f + 0.5f);
        int byte = SrgbNear[static_cast<std::size_t>(light * 4096.0f)];
        while (byte < 255 && light >= SrgbSteps[static_cast<std::size_t>(byte)]) ++byte;
        return static_cast<std::uint8_t>(byte);
    }
};

const ByteLight& ByteLights() {
    static const ByteLight light;
    return light;
}

// One level from the one above: each texel the weighted average of the texels under it.
Image Halve(const std::uint8_t* above, int width, int height, bool srgb) {
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    const auto across = Taps(width, w), down = Taps(height, h);
    const ByteLight& light = ByteLights();
    const auto& colour = srgb ? light.Srgb : light.Linear;
    Image level(w, h);
    if (width == 2 * w && height == 2 * h) {
        // Halving both ways exactly (the usual case): four texels, a quarter each.
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = above + static_cast<std::size_t>(2 * y) * row;
            std::uint8_t* out = level.At(0, y);
            for (int x = 0; x < w; ++x, in += 8, out += 4) {
                for (int c = 0; c < 3; ++c)
                    out[c] = light.Byte(
                        (colour[in[c]] + colour[in[c + 4]] + colour[in[row + c]] + colour[in[row + c + 4]]) * 0.25f, srgb);
                out[3] = light.Byte(
                    (light.Linear[in[3]] + light.Linear[in[7]] + light.Linear[in[row + 3]] + light.Linear[in[row + 7]]) * 0.25f,
                    false);
            }
        }
        return level;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& row : down[static_cast<std::size_t>(y)])
                for (const Tap& column : across[static_cast<std::size_t>(x)]) {
                    const std::uint8_t* in = above + (static_cast<std::size_t>(row.From) * width + column.From) * 4;
                    const float weight = row.Weight * column.Weight;
                    for (int c = 0; c < 3; ++c) sum[c] += colour[in[c]] * weight;
                    sum[3] += light.Linear[in[3]] * weight;
                }
            std::uint8_t* out = level.At(x, y);
            for (int c = 0; c < 3; ++c) out[c] = light.Byte(sum[c], srgb);
            out[3] = light.Byte(sum[3], false);
        }
    return level;
}

} // namespace

std::vector<Image> MipLevels(const std::uint8_t* pixels, int width, int height, bool srgb) {
    std::vector<Image> levels;
    if (width <= 0 || height <= 0) return levels;
    while (width > 1 || height > 1) {
        levels.push_back(Halve(levels.empty() ? pixels : levels.back().Pixels.data(), width, height, srgb));
        width = levels.back().Width;
        height = levels.back().Height;
    }
    return levels;
}

} // namespace Platform::Graphics
