/*
 * Turns the textures and materials of a model TinyGLTF has parsed into the renderer's Texture and
 * Material objects. ConvertTextures comes first: its result keeps the order of the model's
 * textures, so the index a material gives picks directly from it. It also moves the pixels out of
 * the model, so it can do its work on a model only once. Materials then hold shared pointers to
 * those textures next to their checked factors. A value that is refused throws PackageError with
 * the place in front, which ends the whole conversion rather than leaving out one item.
 */
#include "platform/bundle/gltf_materials.h"

#include "platform/bundle/gltf.h"
#include "platform/bundle/gltf_template_loader.h"
#include "platform/log/quote_for_message.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace Platform {

namespace {

// A mode that is neither of the two named ones becomes Repeat, so an unknown number is not an
// error.
TextureWrap Wrap(int mode) {
    switch (mode) {
    case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE: return TextureWrap::ClampToEdge;
    case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return TextureWrap::MirroredRepeat;
    default: return TextureWrap::Repeat;
    }
}

// `fallback` stands in for a filter the sampler leaves unset as well as for an unknown number; it
// differs between minifying and magnifying.
TextureFilter Filter(int mode, TextureFilter fallback) {
    switch (mode) {
    case TINYGLTF_TEXTURE_FILTER_NEAREST: return TextureFilter::Nearest;
    case TINYGLTF_TEXTURE_FILTER_LINEAR: return TextureFilter::Linear;
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST: return TextureFilter::NearestMipmapNearest;
    case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST: return TextureFilter::LinearMipmapNearest;
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR: return TextureFilter::NearestMipmapLinear;
    case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR: return TextureFilter::LinearMipmapLinear;
    default: return fallback;
    }
}

// Finite as a double is not enough: 1e39 is, but it exceeds the largest float (about 3.4e38), and
// casting it would be undefined.
bool FiniteAsFloat(double v) { return std::isfinite(v) && std::abs(v) <= std::numeric_limits<float>::max(); }

// The image a texture shows: EXT_texture_webp's when given, else its own source.
// KHR_texture_basisu has no decoder here: its fallback source is used, or the texture refused.
int ImageOf(const tinygltf::Texture& texture, const std::string& where) {
    // The extension wins even when the texture has its own source, and one without a usable
    // "source" is refused rather than passed over for that fallback.
    if (auto webp = texture.extensions.find("EXT_texture_webp"); webp != texture.extensions.end()) {
        const tinygltf::Value& source = webp->second.Get("source");
        if (!source.IsInt()) throw PackageError(where + ": EXT_texture_webp has no image \"source\"");
        return source.GetNumberAsInt();
    }
    // A negative source means none was given. With a fallback present the extension is ignored and
    // the line below returns that fallback.
    if (texture.extensions.count("KHR_texture_basisu") && texture.source < 0)
        throw PackageError(where + ": its KHR_texture_basisu image cannot be decoded by this viewer, and the texture "
                                   "gives no fallback \"source\"");
    // Can still be -1 or past the last image: ConvertTextures checks the range.
    return texture.source;
}

// A null value gives the fallback, which covers a key that is absent, since TinyGLTF's Get returns
// a null value for it. Any other value that is not a number throws.
double Number(const tinygltf::Value& v, double fallback, const std::string& where, const char* field) {
    if (!v.IsNumber() && !v.IsInt()) {
        if (v.Type() == tinygltf::NULL_TYPE) return fallback;
        throw PackageError(fmt::format("{}: KHR_texture_transform \"{}\" is not a number", where, field));
    }
    const double d = v.GetNumberAsDouble();
    if (!FiniteAsFloat(d))
        throw PackageError(fmt::format("{}: KHR_texture_transform \"{}\" is not a finite number", where, field));
    return d;
}

glm::vec2 Pair(const tinygltf::Value& v, glm::vec2 fallback, const std::string& where, const char* field) {
    if (v.Type() == tinygltf::NULL_TYPE) return fallback;
    if (!v.IsArray() || v.ArrayLen() != 2)
        throw PackageError(fmt::format("{}: KHR_texture_transform \"{}\" is not two numbers", where, field));
    // Both elements go through Number, so a string or 1e39 inside the pair is refused under the
    // pair's own field name.
    return {static_cast<float>(Number(v.Get(0), 0, where, field)), static_cast<float>(Number(v.Get(1), 0, where, field))};
}

// Starts from TextureTransform's defaults and replaces only what the extension gives: the current
// Offset and Scale are passed as their own fallbacks.
TextureTransform ReadTextureTransform(const tinygltf::TextureInfo& info, const std::string& where) {
    TextureTransform out;
    out.TexCoord = info.texCoord;
    auto it = info.extensions.find("KHR_texture_transform");
    if (it == info.extensions.end()) return out;
    const tinygltf::Value& t = it->second;
    if (!t.IsObject()) throw PackageError(where + ": KHR_texture_transform is not an object");
    out.Offset = Pair(t.Get("offset"), out.Offset, where, "offset");
    out.Scale = Pair(t.Get("scale"), out.Scale, where, "scale");
    out.Rotation = static_cast<float>(Number(t.Get("rotation"), 0.0, where, "rotation"));
    // The extension's set replaces the one the texture reference names: with 0 there and 1 here,
    // the result is 1.
    if (t.Has("texCoord")) {
        if (!t.Get("texCoord").IsInt()) throw PackageError(where + ": KHR_texture_transform \"texCoord\" is not a whole number");
        out.TexCoord = t.Get("texCoord").GetNumberAsInt();
    }
    // Tests the set left after that replacement, so a reference to set 3 that the extension
    // changes to 1 is accepted.
    if (out.TexCoord < 0 || out.TexCoord > 1)
        throw PackageError(fmt::format("{}: texture coordinate set {} is not read (0 and 1 are)", where, out.TexCoord));
    return out;
}

} // namespace

std::vector<std::shared_ptr<Texture>> ConvertTextures(tinygltf::Model& model) {
    // One buffer for each image, in image order. Textures that show the same image share it, so
    // its pixels are not copied for each of them.
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> pixels;
    for (auto& image : model.images) {
        pixels.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(image.image)));
        // A moved-from vector is only promised to be valid, not empty; clearing it settles that.
        // Width, height and name stay in the image and are read below.
        image.image.clear();
    }
    std::vector<std::shared_ptr<Texture>> out;
    // Adds exactly one entry for each model texture or throws. Skipping one would shift those
    // after it, and materials would show the wrong images.
    for (std::size_t t = 0; t < model.textures.size(); ++t) {
        const auto& source = model.textures[t];
        const std::string where = "texture " + std::to_string(t);
        const int imageIndex = ImageOf(source, where);
        // Also catches a texture without any source, which is reported as "image -1 does not
        // exist".
        if (imageIndex < 0 || imageIndex >= static_cast<int>(model.images.size()))
            throw PackageError(where + ": image " + std::to_string(imageIndex) + " does not exist");
        const auto& image = model.images[static_cast<std::size_t>(imageIndex)];
        auto texture = std::make_shared<Texture>();
        texture->Name = !source.name.empty() ? source.name : image.name;
        texture->Width = image.width;
        texture->Height = image.height;
        texture->Pixels = pixels[static_cast<std::size_t>(imageIndex)];
        // -1 stands for no sampler, and the texture then keeps the wrap and filter defaults of
        // Texture. Other negative numbers are refused.
        if (source.sampler >= static_cast<int>(model.samplers.size()) || source.sampler < -1)
            throw PackageError(where + ": sampler " + std::to_string(source.sampler) + " does not exist");
        if (source.sampler >= 0) {
            const auto& sampler = model.samplers[static_cast<std::size_t>(source.sampler)];
            texture->WrapS = Wrap(sampler.wrapS);
            texture->WrapT = Wrap(sampler.wrapT);
            // A sampler that names no filters gets smooth ones: blending between mip levels when
            // minifying, linear when magnifying.
            texture->MinFilter = Filter(sampler.minFilter, TextureFilter::LinearMipmapLinear);
            texture->MagFilter = Filter(sampler.magFilter, TextureFilter::Linear);
        }
        out.push_back(std::move(texture));
    }
    return out;
}

namespace {

// One material: every core field, and the extensions that change it. A value that glTF does not
// allow is refused naming the material and the field.
class MaterialReading {
public:
    // Keeps references to both arguments, so they must outlive the reading. The material's name is
    // cut and quoted once here, ready for whichever message needs it.
    MaterialReading(const tinygltf::Material& source, const std::vector<std::shared_ptr<Texture>>& textures)
        : m_Source(source),
          m_Textures(textures),
          m_Where(fmt::format("material \"{}\"", QuoteForMessage(CutForMessage(source.name)))) {}

    // Fields are read in a fixed order and the first bad one throws, so a material with several
    // faults reports only one. A list left empty keeps Material's default.
    std::shared_ptr<Material> Run() const {
        auto material = std::make_shared<Material>();
        material->Name = m_Source.name;
        const auto& pbr = m_Source.pbrMetallicRoughness;
        const auto& factor = pbr.baseColorFactor;
        if (factor.size() == 4) {
            // Looks at all four numbers before any is converted, so the message can show the whole
            // colour: [1, 1e39, 0, 1] gives "(1, 1e+39, 0, 1) is not a colour". A finite value out
            // of range, like 2, is left to Factor, which names just that number.
            for (double v : factor)
                if (!FiniteAsFloat(v)) {
                    std::string numbers;
                    for (double x : factor) numbers += (numbers.empty() ? "" : ", ") + fmt::format("{:g}", x);
                    throw PackageError(fmt::format("{}: baseColorFactor ({}) is not a colour", m_Where, numbers));
                }
            for (std::size_t i = 0; i < 4; ++i)
                material->Color[static_cast<glm::length_t>(i)] = Factor(factor[i], "baseColorFactor", 0, 1);
        } else if (!factor.empty()) {
            throw PackageError(m_Where + ": baseColorFactor does not have 4 values");
        }
        material->BaseColorTexture = TextureOf(pbr.baseColorTexture, "baseColorTexture", material->BaseColorTransform);
        material->Metallic = Factor(pbr.metallicFactor, "metallicFactor", 0, 1);
        material->Roughness = Factor(pbr.roughnessFactor, "roughnessFactor", 0, 1);
        material->MetallicRoughnessTexture =
            TextureOf(pbr.metallicRoughnessTexture, "metallicRoughnessTexture", material->MetallicRoughnessTransform);
        material->NormalTexture = TextureOf(AsInfo(m_Source.normalTexture), "normalTexture", material->NormalTransform);
        // May be negative, unlike the other factors; only the range of a float limits it.
        material->NormalScale = Factor(m_Source.normalTexture.scale, "normalTexture.scale", -k_Largest, k_Largest);
        material->OcclusionTexture =
            TextureOf(AsInfo(m_Source.occlusionTexture), "occlusionTexture", material->OcclusionTransform);
        material->OcclusionStrength = Factor(m_Source.occlusionTexture.strength, "occlusionTexture.strength", 0, 1);
        material->EmissiveTexture = TextureOf(m_Source.emissiveTexture, "emissiveTexture", material->EmissiveTransform);
        const auto& emissive = m_Source.emissiveFactor;
        if (emissive.size() == 3) {
            for (std::size_t i = 0; i < 3; ++i)
                material->Emissive[static_cast<glm::length_t>(i)] = Factor(emissive[i], "emissiveFactor", 0, 1);
        } else if (!emissive.empty()) {
            Fail("emissiveFactor", "must have 3 numbers");
        }
        // Has to follow the emissive factor, which it multiplies: a factor of 0.5 with strength 4
        // gives 2, so Emissive can end above 1 although each factor may not.
        if (auto it = m_Source.extensions.find("KHR_materials_emissive_strength"); it != m_Source.extensions.end()) {
            if (it->second.Has("emissiveStrength")) {
                const tinygltf::Value& strength = it->second.Get("emissiveStrength");
                if (!strength.IsNumber()) Fail("KHR_materials_emissive_strength.emissiveStrength", "is not a number");
                material->Emissive *=
                    Factor(strength.GetNumberAsDouble(), "KHR_materials_emissive_strength.emissiveStrength", 0, k_Largest);
            }
        }
        // The extension's presence is the whole signal; its contents are not read.
        material->Unlit = m_Source.extensions.count("KHR_materials_unlit") > 0;
        // Compared letter for letter, so "mask" is refused like any unknown mode.
        if (m_Source.alphaMode == "OPAQUE")
            material->Alpha = AlphaMode::Opaque;
        else if (m_Source.alphaMode == "MASK")
            material->Alpha = AlphaMode::Mask;
        else if (m_Source.alphaMode == "BLEND")
            material->Alpha = AlphaMode::Blend;
        else
            Fail("alphaMode",
                 fmt::format("\"{}\" is not OPAQUE, MASK or BLEND", QuoteForMessage(CutForMessage(m_Source.alphaMode))));
        // Checked whatever the alpha mode is: a negative cutoff is refused even on an opaque
        // material. It may exceed 1.
        material->AlphaCutoff = Factor(m_Source.alphaCutoff, "alphaCutoff", 0, k_Largest);
        material->DoubleSided = m_Source.doubleSided;
        return material;
    }

private:
    // Serves both as the widest bound that a float can hold and as the mark by which Factor knows
    // there is no upper limit worth naming.
    static constexpr double k_Largest = std::numeric_limits<float>::max();

    [[noreturn]] void Fail(const std::string& field, const std::string& what) const {
        throw PackageError(fmt::format("{}: {} {}", m_Where, field, what));
    }

    // `high` must not exceed k_Largest, which keeps the cast within a float's range. NaN is
    // neither below `low` nor above `high`, so only isfinite stops it. 1.5 for a range of 0 to 1
    // reads "1.5 is not between 0 and 1"; -1 with k_Largest reads "-1 is not a number of at least
    // 0".
    float Factor(double value, const std::string& field, double low, double high) const {
        if (!std::isfinite(value) || value < low || value > high)
            Fail(field, high == k_Largest ? fmt::format("{:g} is not a number of at least {:g}", value, low)
                                          : fmt::format("{:g} is not between {:g} and {:g}", value, low, high));
        return static_cast<float>(value);
    }

    // TinyGLTF gives normal and occlusion textures types of their own. This copies what TextureOf
    // needs; the scale and the strength are not carried over, so Run reads them from the source.
    template <class Info>
    static tinygltf::TextureInfo AsInfo(const Info& info) {
        tinygltf::TextureInfo out;
        out.index = info.index;
        out.texCoord = info.texCoord;
        out.extensions = info.extensions;
        return out;
    }

    // Returns null and leaves `transform` as it was when the material names no texture. Otherwise
    // it fills `transform` and shares the converted texture, so materials that use one index point
    // at the same object.
    std::shared_ptr<const Texture> TextureOf(const tinygltf::TextureInfo& info, const std::string& field,
                                             TextureTransform& transform) const {
        if (info.index < 0) return nullptr;
        if (info.index >= static_cast<int>(m_Textures.size())) Fail(field, fmt::format("texture {} does not exist", info.index));
        transform = ReadTextureTransform(info, m_Where + ": " + field);
        return m_Textures[static_cast<std::size_t>(info.index)];
    }

    const tinygltf::Material& m_Source;
    const std::vector<std::shared_ptr<Texture>>& m_Textures;
    std::string m_Where;
};

} // namespace

std::shared_ptr<Material> ConvertMaterial(const tinygltf::Material& source,
                                          const std::vector<std::shared_ptr<Texture>>& textures) {
    // The reading lives only for this expression, so the references it holds cannot outlast the
    // arguments.
    return MaterialReading(source, textures).Run();
}

std::vector<std::shared_ptr<Material>> ConvertMaterials(const tinygltf::Model& model,
                                                        const std::vector<std::shared_ptr<Texture>>& textures) {
    std::vector<std::shared_ptr<Material>> out;
    // The result keeps the model's order, so a material's index in the model is also its index
    // here.
    for (const auto& source : model.materials) out.push_back(ConvertMaterial(source, textures));
    return out;
}

} // namespace Platform
