/*
 * Uploads pictures and mesh textures on first request and hands back the same GL name while their
 * owner lives. Entries are keyed by address and hold weak references, so the cache does not keep
 * pixels alive; an expired entry is replaced when its address is asked for again, or swept by
 * FreeGone. A new upload leaves its texture bound, but a hit binds nothing, so callers must bind
 * the returned name themselves. The GL context must be current for uploads, sweeps and
 * destruction.
 */
#include "platform/graphics/texture_cache.h"

#include "platform/graphics/mipmaps.h"

#include <epoxy/gl.h>

namespace Platform::Graphics {

namespace {

GLint WrapMode(TextureWrap wrap) {
    switch (wrap) {
    case TextureWrap::ClampToEdge: return GL_CLAMP_TO_EDGE;
    case TextureWrap::MirroredRepeat: return GL_MIRRORED_REPEAT;
    case TextureWrap::Repeat: break;
    }
    return GL_REPEAT;
}

GLint FilterMode(TextureFilter filter) {
    switch (filter) {
    case TextureFilter::Nearest: return GL_NEAREST;
    case TextureFilter::Linear: return GL_LINEAR;
    case TextureFilter::NearestMipmapNearest: return GL_NEAREST_MIPMAP_NEAREST;
    case TextureFilter::LinearMipmapNearest: return GL_LINEAR_MIPMAP_NEAREST;
    case TextureFilter::NearestMipmapLinear: return GL_NEAREST_MIPMAP_LINEAR;
    case TextureFilter::LinearMipmapLinear: break;
    }
    return GL_LINEAR_MIPMAP_LINEAR;
}

// Decides from the minification filter whether lower levels are uploaded; a mipmapped filter on
// level 0 alone would leave the texture incomplete.
bool UsesMipmaps(TextureFilter filter) { return filter != TextureFilter::Nearest && filter != TextureFilter::Linear; }

// Level 0 and the levels below it, made here (mipmaps.h), into the bound texture.
void UploadLevels(const std::uint8_t* pixels, int width, int height, bool srgb, bool mipmaps) {
    const GLint format = srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (!mipmaps) return;
    const std::vector<Image> levels = MipLevels(pixels, width, height, srgb);
    for (std::size_t i = 0; i < levels.size(); ++i)
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i + 1), format, levels[i].Width, levels[i].Height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, levels[i].Pixels.data());
    // GL expects levels down to 1x1 unless told where the chain ends. Three lower levels make the
    // last index 3, as level 0 is counted apart.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size()));
}

template <class Map>
void FreeExpired(Map& map) {
    for (auto it = map.begin(); it != map.end();) {
        // The name is deleted before its entry is erased, as the map holds the record of it; erase
        // returns the next valid iterator.
        if (it->second.first.expired()) {
            glDeleteTextures(1, &it->second.second);
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

TextureCache::~TextureCache() {
    for (auto& [key, entry] : m_Pictures) glDeleteTextures(1, &entry.second);
    for (auto& [key, entry] : m_Textures) glDeleteTextures(1, &entry.second);
}

unsigned TextureCache::For(const std::shared_ptr<const Image>& picture) {
    auto it = m_Pictures.find(picture.get());
    // A matching address is not enough: a new picture may be allocated where a dead one was. The
    // expired reference tells them apart, and the old texture is dropped before the new upload.
    if (it != m_Pictures.end() && !it->second.first.expired()) return it->second.second;
    if (it != m_Pictures.end()) {
        glDeleteTextures(1, &it->second.second);
        m_Pictures.erase(it);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Pictures are stored without sRGB decoding, so sampling returns their values as they are, and
    // they get mipmaps in every case.
    UploadLevels(picture->Pixels.data(), picture->Width, picture->Height, false, true);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_Pictures[picture.get()] = {picture, texture};
    return texture;
}

unsigned TextureCache::For(const std::shared_ptr<const Texture>& texture, bool srgb) {
    // The upload reads width * height * 4 bytes, so the buffer must hold exactly that: 16 for a
    // 2x2 texture. The size checks come first, and the cast makes the product std::size_t rather
    // than int.
    if (!texture || !texture->Pixels || texture->Width <= 0 || texture->Height <= 0 || texture->Width > 16384 ||
        texture->Height > 16384 || texture->Pixels->size() != static_cast<std::size_t>(texture->Width) * texture->Height * 4)
        return 0;
    // The colour space is part of the key because it sets the internal format: one texture used
    // both ways gets two GL names.
    const auto key = std::make_pair(texture.get(), srgb);
    auto it = m_Textures.find(key);
    if (it != m_Textures.end()) {
        if (!it->second.first.expired()) return it->second.second;
        glDeleteTextures(1, &it->second.second);
        m_Textures.erase(it);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows top first go up from t = 0, so that texture coordinate (0, 0) is the image's top left.
    UploadLevels(texture->Pixels->data(), texture->Width, texture->Height, srgb, UsesMipmaps(texture->MinFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, FilterMode(texture->MinFilter));
    // Magnification has no mipmaps: the mipmapped modes mean their base filter there.
    const bool magNearest = texture->MagFilter == TextureFilter::Nearest ||
                            texture->MagFilter == TextureFilter::NearestMipmapNearest ||
                            texture->MagFilter == TextureFilter::NearestMipmapLinear;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magNearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, WrapMode(texture->WrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, WrapMode(texture->WrapT));
    m_Textures[key] = {texture, name};
    return name;
}

void TextureCache::FreeGone() {
    FreeExpired(m_Textures);
    FreeExpired(m_Pictures);
}

} // namespace Platform::Graphics
