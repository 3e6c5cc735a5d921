#pragma once

// Textures in GL memory: each mesh texture (once as colour, once as data where it is used both
// ways) and each room picture is uploaded once and freed at the first frame after it is gone.

#include "platform/graphics/image.h"
#include "platform/scene/template.h"

#include <map>
#include <memory>
#include <utility>

namespace Platform::Graphics {

class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // `srgb`: the texels are sRGB colours (base colour, emissive), decoded to linear when
    // sampled; otherwise linear data. 0 when the texture cannot be drawn (no texture, or pixels
    // that do not fill its size).
    unsigned For(const std::shared_ptr<const Texture>& texture, bool srgb);
    unsigned For(const std::shared_ptr<const Image>& picture);
    void FreeGone();
    std::size_t Textures() const { return m_Textures.size(); }

private:
    std::map<std::pair<const Texture*, bool>, std::pair<std::weak_ptr<const Texture>, unsigned>> m_Textures;
    std::map<const Image*, std::pair<std::weak_ptr<const Image>, unsigned>> m_Pictures;
};

} // namespace Platform::Graphics
