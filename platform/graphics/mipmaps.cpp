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

const std::array<float, 256>& SrgbToLinear() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[static_cast<std::size_t>(i)] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

std::uint8_t ToByte(float linear, bool srgb) {
    double c = std::clamp<double>(linear, 0.0, 1.0);
    if (srgb) c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(c * 255.0));
}

// One level from the one above, both as linear floats, four a texel.
std::vector<float> Halve(const std::vector<float>& above, int width, int height, int w, int h) {
    const auto across = Taps(width, w), down = Taps(height, h);
    std::vector<float> rows(static_cast<std::size_t>(w) * height * 4, 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < w; ++x) {
            float* out = &rows[(static_cast<std::size_t>(y) * w + x) * 4];
            for (const Tap& t : across[static_cast<std::size_t>(x)]) {
                const float* in = &above[(static_cast<std::size_t>(y) * width + t.From) * 4];
                for (int c = 0; c < 4; ++c) out[c] += in[c] * t.Weight;
            }
        }
    std::vector<float> level(static_cast<std::size_t>(w) * h * 4, 0.0f);
    for (int y = 0; y < h; ++y)
        for (const Tap& t : down[static_cast<std::size_t>(y)])
            for (int x = 0; x < w; ++x) {
                float* out = &level[(static_cast<std::size_t>(y) * w + x) * 4];
                const float* in = &rows[(static_cast<std::size_t>(t.From) * w + x) * 4];
                for (int c = 0; c < 4; ++c) out[c] += in[c] * t.Weight;
            }
    return level;
}

} // namespace

std::vector<Image> MipLevels(const std::uint8_t* pixels, int width, int height, bool srgb) {
    std::vector<Image> levels;
    if (width <= 0 || height <= 0 || (width == 1 && height == 1)) return levels;
    const auto& decode = SrgbToLinear();
    std::vector<float> level(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < level.size(); ++i)
        level[i] = srgb && i % 4 != 3 ? decode[pixels[i]] : static_cast<float>(pixels[i]) / 255.0f;
    while (width > 1 || height > 1) {
        const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
        level = Halve(level, width, height, w, h);
        Image image(w, h);
        for (std::size_t i = 0; i < level.size(); ++i) image.Pixels[i] = ToByte(level[i], srgb && i % 4 != 3);
        levels.push_back(std::move(image));
        width = w;
        height = h;
    }
    return levels;
}

} // namespace Platform::Graphics
