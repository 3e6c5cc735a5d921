#include "platform/bundle/gltf_template_loader.h"

#include "platform/bundle/gltf.h"
#include "platform/bundle/material_translation.h"

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#ifdef ORVANTO_HAS_DRACO
#include <draco/compression/decode.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Platform {

namespace {

// Packages are outside input: node depth is bounded before anything recurses.
constexpr int k_MaxNodeDepth = 128;

using Storage = std::shared_ptr<const std::vector<std::uint8_t>>;

// Loader-made data as a view, so that every mesh using it shares it and copies stay cheap.
template <class T>
MeshArray<T> Shared(std::vector<T> items) {
    auto owner = std::make_shared<const std::vector<T>>(std::move(items));
    return MeshArray<T>::View(owner, owner->data(), owner->size());
}

std::string Number(double v) { return fmt::format("{:g}", v); }

std::string Numbers(const std::vector<double>& values) {
    std::string out;
    for (double v : values) out += (out.empty() ? "" : ", ") + Number(v);
    return "(" + out + ")";
}

// A value that survives the conversion to float as a finite number.
bool FiniteAsFloat(double v) { return std::isfinite(v) && std::abs(v) <= std::numeric_limits<float>::max(); }

TextureWrap Wrap(int mode) {
    switch (mode) {
    case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE: return TextureWrap::ClampToEdge;
    case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return TextureWrap::MirroredRepeat;
    default: return TextureWrap::Repeat;
    }
}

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

// The highest of `count` indices, and the bounding box of `count` > 0 positions as glm::min and
// glm::max over them in order give it (a NaN coordinate is passed over, unless the first position
// has it). Mesh data is far larger than the caches and was just copied out of the package, so
// these passes read it from memory; independent minima and maxima, four to a vector register,
// keep them at the speed of memory rather than of a chain of compares.
#if defined(__SSE2__)
std::uint32_t HighestIndex(const std::uint32_t* items, std::size_t count) {
    // SSE2 compares 32-bit lanes as signed only: with their top bit flipped, unsigned values
    // compare the same way as signed ones.
    const __m128i flip = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
    auto max = [](__m128i a, __m128i b) {
        const __m128i greater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
    };
    __m128i m0 = flip, m1 = flip, m2 = flip, m3 = flip;
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const auto* p = reinterpret_cast<const __m128i*>(items + i);
        m0 = max(m0, _mm_xor_si128(_mm_loadu_si128(p), flip));
        m1 = max(m1, _mm_xor_si128(_mm_loadu_si128(p + 1), flip));
        m2 = max(m2, _mm_xor_si128(_mm_loadu_si128(p + 2), flip));
        m3 = max(m3, _mm_xor_si128(_mm_loadu_si128(p + 3), flip));
    }
    std::uint32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(max(max(m0, m1), max(m2, m3)), flip));
    std::uint32_t highest = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; i < count; ++i) highest = std::max(highest, items[i]);
    return highest;
}

void Bounds(const glm::vec3* positions, std::size_t count, glm::vec3& lowest, glm::vec3& highest) {
    static_assert(sizeof(glm::vec3) == 3 * sizeof(float));
    // Four positions are twelve floats, three registers: x y z x, y z x y, z x y z. Lane k of
    // the three holds coordinate k % 3. minps(v, m) is v < m ? v : m, which is glm::min(m, v), and
    // maxps(v, m) is glm::max(m, v), NaN included.
    const float* coords = &positions[0].x;
    float first[12];
    for (int k = 0; k < 12; ++k) first[k] = coords[k % 3];
    __m128 lo0 = _mm_loadu_ps(first), lo1 = _mm_loadu_ps(first + 4), lo2 = _mm_loadu_ps(first + 8);
    __m128 hi0 = lo0, hi1 = lo1, hi2 = lo2;
    std::size_t v = 0;
    for (; v + 4 <= count; v += 4) {
        const float* p = coords + v * 3;
        const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
        lo0 = _mm_min_ps(a, lo0);
        lo1 = _mm_min_ps(b, lo1);
        lo2 = _mm_min_ps(c, lo2);
        hi0 = _mm_max_ps(a, hi0);
        hi1 = _mm_max_ps(b, hi1);
        hi2 = _mm_max_ps(c, hi2);
    }
    float lo[12], hi[12];
    _mm_storeu_ps(lo, lo0);
    _mm_storeu_ps(lo + 4, lo1);
    _mm_storeu_ps(lo + 8, lo2);
    _mm_storeu_ps(hi, hi0);
    _mm_storeu_ps(hi + 4, hi1);
    _mm_storeu_ps(hi + 8, hi2);
    lowest = highest = positions[0];
    for (int k = 0; k < 12; ++k) {
        lowest[k % 3] = glm::min(lowest[k % 3], lo[k]);
        highest[k % 3] = glm::max(highest[k % 3], hi[k]);
    }
    for (; v < count; ++v) {
        lowest = glm::min(lowest, positions[v]);
        highest = glm::max(highest, positions[v]);
    }
}
#else
std::uint32_t HighestIndex(const std::uint32_t* items, std::size_t count) {
    constexpr std::size_t k_Lanes = 16;
    std::uint32_t lanes[k_Lanes] = {};
    std::size_t i = 0;
    for (; i + k_Lanes <= count; i += k_Lanes)
        for (std::size_t k = 0; k < k_Lanes; ++k) lanes[k] = std::max(lanes[k], items[i + k]);
    std::uint32_t highest = 0;
    for (std::uint32_t lane : lanes) highest = std::max(highest, lane);
    for (; i < count; ++i) highest = std::max(highest, items[i]);
    return highest;
}

// Lane k of each group of twelve floats (four positions) holds coordinate k % 3.
void Bounds(const glm::vec3* positions, std::size_t count, glm::vec3& lowest, glm::vec3& highest) {
    static_assert(sizeof(glm::vec3) == 3 * sizeof(float));
    constexpr std::size_t k_Lanes = 12;
    const float* coords = &positions[0].x;
    float lo[k_Lanes], hi[k_Lanes];
    for (std::size_t k = 0; k < k_Lanes; ++k) lo[k] = hi[k] = coords[k % 3];
    std::size_t v = 0;
    for (; v + 4 <= count; v += 4)
        for (std::size_t k = 0; k < k_Lanes; ++k) {
            const float c = coords[v * 3 + k];
            lo[k] = glm::min(lo[k], c);
            hi[k] = glm::max(hi[k], c);
        }
    lowest = highest = positions[0];
    for (std::size_t k = 0; k < k_Lanes; ++k) {
        lowest[static_cast<glm::length_t>(k % 3)] = glm::min(lowest[static_cast<glm::length_t>(k % 3)], lo[k]);
        highest[static_cast<glm::length_t>(k % 3)] = glm::max(highest[static_cast<glm::length_t>(k % 3)], hi[k]);
    }
    for (; v < count; ++v) {
        lowest = glm::min(lowest, positions[v]);
        highest = glm::max(highest, positions[v]);
    }
}
#endif

class GltfTemplateLoader {
public:
    GltfTemplateLoader(tinygltf::Model& model, DecodeBudget& budget) : m_Model(model), m_Budget(budget) {}

    PackageContent Build(const std::string& fallbackName) {
        PackageContent bundle;
        m_Bundle = &bundle;
        for (auto& buffer : m_Model.buffers)
            m_Buffers.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(buffer.data)));
        ConvertTextures();
        ConvertMaterials();
        ConvertMeshes();
        CheckHierarchy();

        if (m_Model.scenes.empty()) return bundle; // a package without assets
        int sceneIndex = m_Model.defaultScene >= 0 ? m_Model.defaultScene : 0;
        if (sceneIndex >= static_cast<int>(m_Model.scenes.size()))
            throw PackageError("the default scene " + std::to_string(sceneIndex) + " does not exist");
        const auto& scene = m_Model.scenes[static_cast<std::size_t>(sceneIndex)];
        bundle.Name = scene.name.empty() ? fallbackName : scene.name;
        const std::string source = bundle.Name.empty() ? std::string("package") : bundle.Name;
        std::vector<std::shared_ptr<Template>> roots;
        for (int root : scene.nodes) {
            if (root < 0 || root >= static_cast<int>(m_Model.nodes.size()))
                throw PackageError("scene node " + std::to_string(root) + " does not exist");
            if (m_HasParent[static_cast<std::size_t>(root)])
                throw PackageError("scene node \"" + NodeName(root) + "\" is also a child of another node");
            auto tmpl = std::make_shared<Template>();
            const std::string name = NodeName(root);
            tmpl->Source = source + "/" + name;
            tmpl->Assets = bundle.Assets;
            tmpl->Root = ConvertNode(root, name, 0);
            roots.push_back(tmpl);
            // The first of several equally named roots is the one found, as a lookup by name would.
            if (bundle.Templates.emplace(name, std::move(tmpl)).second) bundle.AssetOrder.push_back(name);
        }
        // The whole scene under the package's name, so that naming the package places the model.
        if (!bundle.Name.empty() && !roots.empty() && !bundle.Templates.count(bundle.Name)) {
            std::shared_ptr<Template> whole;
            if (roots.size() == 1) {
                whole = roots.front(); // the same template: its node paths stay as they are
            } else {
                whole = std::make_shared<Template>();
                whole->Source = source;
                whole->Assets = bundle.Assets;
                whole->Root.Name = bundle.Name;
                for (const auto& r : roots) whole->Root.Children.push_back(r->Root);
            }
            bundle.Templates.emplace(bundle.Name, whole);
        }
        return bundle;
    }

private:
    std::string NodeName(int index) const {
        const auto& name = m_Model.nodes[static_cast<std::size_t>(index)].name;
        return name.empty() ? UnnamedNodeName(index) : name;
    }

    void ConvertTextures() {
        std::vector<Storage> pixels;
        for (auto& image : m_Model.images) {
            pixels.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(image.image)));
            image.image.clear();
        }
        for (std::size_t t = 0; t < m_Model.textures.size(); ++t) {
            const auto& source = m_Model.textures[t];
            const std::string where = "texture " + std::to_string(t);
            if (source.source < 0 || source.source >= static_cast<int>(m_Model.images.size()))
                throw PackageError(where + ": image " + std::to_string(source.source) + " does not exist");
            const auto& image = m_Model.images[static_cast<std::size_t>(source.source)];
            auto texture = std::make_shared<Texture>();
            texture->Name = !source.name.empty() ? source.name : image.name;
            texture->Width = image.width;
            texture->Height = image.height;
            texture->Pixels = pixels[static_cast<std::size_t>(source.source)];
            if (source.sampler >= static_cast<int>(m_Model.samplers.size()) || source.sampler < -1)
                throw PackageError(where + ": sampler " + std::to_string(source.sampler) + " does not exist");
            if (source.sampler >= 0) {
                const auto& sampler = m_Model.samplers[static_cast<std::size_t>(source.sampler)];
                texture->WrapS = Wrap(sampler.wrapS);
                texture->WrapT = Wrap(sampler.wrapT);
                texture->MinFilter = Filter(sampler.minFilter, TextureFilter::LinearMipmapLinear);
                texture->MagFilter = Filter(sampler.magFilter, TextureFilter::Linear);
            }
            m_Bundle->Assets->Textures.push_back(std::move(texture));
        }
    }

    void ConvertMaterials() {
        for (const auto& source : m_Model.materials)
            m_Bundle->Assets->Materials.push_back(TranslateMaterial(source, m_Bundle->Assets->Textures));
    }

    int DefaultMaterial() {
        if (m_DefaultMaterial < 0) {
            auto material = std::make_shared<Material>();
            material->Name = "Default";
            m_DefaultMaterial = static_cast<int>(m_Bundle->Assets->Materials.size());
            m_Bundle->Assets->Materials.push_back(std::move(material));
        }
        return m_DefaultMaterial;
    }

    struct AccessorSpan {
        const std::uint8_t* Data = nullptr;
        std::size_t Stride = 0;
        std::size_t Count = 0;
        Storage Owner;
        bool Normalized = false;
    };

    // The accessor's elements, after checking that all of them lie inside its buffer view and
    // the view inside its buffer. `componentTypes` are the ones the caller can read.
    AccessorSpan Accessor(int index, std::initializer_list<int> componentTypes, int type, const std::string& where) const {
        if (index < 0 || index >= static_cast<int>(m_Model.accessors.size()))
            throw PackageError(where + ": accessor " + std::to_string(index) + " does not exist");
        const auto& accessor = m_Model.accessors[static_cast<std::size_t>(index)];
        const std::string name = where + ": accessor " + std::to_string(index);
        if (accessor.sparse.isSparse) throw PackageError(where + ": sparse accessors are not supported");
        if (std::find(componentTypes.begin(), componentTypes.end(), accessor.componentType) == componentTypes.end() ||
            accessor.type != type)
            throw PackageError(name + " has the wrong element type");
        if (accessor.bufferView < 0 || accessor.bufferView >= static_cast<int>(m_Model.bufferViews.size()))
            throw PackageError(name + " has no buffer view");
        const auto& view = m_Model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
        if (view.buffer < 0 || view.buffer >= static_cast<int>(m_Buffers.size()))
            throw PackageError(where + ": buffer view " + std::to_string(accessor.bufferView) + " has no buffer");
        const Storage& buffer = m_Buffers[static_cast<std::size_t>(view.buffer)];
        const std::uint64_t elementSize =
            static_cast<std::uint64_t>(tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(accessor.componentType))) *
            static_cast<std::uint64_t>(tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(type)));
        AccessorSpan out;
        out.Owner = buffer;
        out.Normalized = accessor.normalized;
        out.Stride = view.byteStride != 0 ? view.byteStride : static_cast<std::size_t>(elementSize);
        out.Count = accessor.count;
        const std::uint64_t viewEnd = static_cast<std::uint64_t>(view.byteOffset) + view.byteLength;
        if (viewEnd > buffer->size())
            throw PackageError(where + ": buffer view " + std::to_string(accessor.bufferView) + " runs past its buffer");
        out.Data = buffer->data() + view.byteOffset + std::min<std::uint64_t>(accessor.byteOffset, view.byteLength);
        if (out.Count == 0) return out;
        if (out.Stride < elementSize || out.Stride > 255) throw PackageError(name + " has an invalid stride");
        // Bounding count first keeps (count - 1) * stride far from overflowing.
        if (out.Count > buffer->size()) throw PackageError(name + " runs past its buffer view");
        const std::uint64_t end = static_cast<std::uint64_t>(accessor.byteOffset) +
                                  static_cast<std::uint64_t>(out.Count - 1) * out.Stride + elementSize;
        if (end > view.byteLength) throw PackageError(name + " runs past its buffer view");
        return out;
    }

    // A float vector attribute: a view when the data lies tightly packed and aligned, otherwise
    // one copy, shared by every primitive that uses the accessor.
    template <class V>
    MeshArray<V> FloatAttribute(int index, int type, const std::string& where) {
        const auto key = std::make_pair(index, type);
        auto& cache = Cache<V>();
        if (auto it = cache.find(key); it != cache.end()) return it->second;
        const bool texCoord = type == TINYGLTF_TYPE_VEC2;
        // Texture coordinates may also be normalized integers (KHR_mesh_quantization's shape).
        AccessorSpan a = texCoord ? Accessor(index,
                                             {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                                             type, where)
                                  : Accessor(index, {TINYGLTF_COMPONENT_TYPE_FLOAT}, type, where);
        const int componentType = m_Model.accessors[static_cast<std::size_t>(index)].componentType;
        MeshArray<V> out;
        if (componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && a.Stride == sizeof(V) &&
            reinterpret_cast<std::uintptr_t>(a.Data) % alignof(V) == 0) {
            out = MeshArray<V>::View(a.Owner, reinterpret_cast<const V*>(a.Data), a.Count);
        } else {
            if (componentType != TINYGLTF_COMPONENT_TYPE_FLOAT && !a.Normalized)
                throw PackageError(where + ": accessor " + std::to_string(index) +
                                   " has integer texture coordinates that are not normalized");
            m_Budget.Charge(static_cast<std::uint64_t>(a.Count) * sizeof(V), where + ": accessor " + std::to_string(index));
            std::vector<V> items(a.Count);
            for (std::size_t i = 0; i < a.Count; ++i) {
                const std::uint8_t* p = a.Data + i * a.Stride;
                for (int c = 0; c < V::length(); ++c) {
                    if (componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
                        std::memcpy(&items[i][c], p + c * 4, 4);
                    } else if (componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
                        items[i][c] = static_cast<float>(p[c]) / 255.0f;
                    } else {
                        std::uint16_t s;
                        std::memcpy(&s, p + c * 2, 2);
                        items[i][c] = static_cast<float>(s) / 65535.0f;
                    }
                }
            }
            out = Shared(std::move(items));
        }
        cache.emplace(key, out);
        return out;
    }

    template <class V>
    std::map<std::pair<int, int>, MeshArray<V>>& Cache() {
        if constexpr (std::is_same_v<V, glm::vec3>)
            return m_Vec3Cache;
        else
            return m_Vec2Cache;
    }

    struct IndexData {
        MeshArray<std::uint32_t> Items;
        std::uint32_t Highest = 0;
    };

    // 32-bit indices are viewed; 8- and 16-bit ones are widened once.
    const IndexData& Indices(int index, const std::string& where) {
        if (auto it = m_IndexCache.find(index); it != m_IndexCache.end()) return it->second;
        AccessorSpan a = Accessor(
            index,
            {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
            TINYGLTF_TYPE_SCALAR, where);
        const int componentType = m_Model.accessors[static_cast<std::size_t>(index)].componentType;
        IndexData out;
        if (componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT && a.Stride == 4 &&
            reinterpret_cast<std::uintptr_t>(a.Data) % alignof(std::uint32_t) == 0) {
            out.Items = MeshArray<std::uint32_t>::View(a.Owner, reinterpret_cast<const std::uint32_t*>(a.Data), a.Count);
        } else {
            m_Budget.Charge(static_cast<std::uint64_t>(a.Count) * 4, where + ": accessor " + std::to_string(index));
            std::vector<std::uint32_t> items(a.Count);
            const std::size_t size =
                static_cast<std::size_t>(tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(componentType)));
            for (std::size_t i = 0; i < a.Count; ++i) {
                const std::uint8_t* p = a.Data + i * a.Stride;
                if (size == 1)
                    items[i] = *p;
                else if (size == 2) {
                    std::uint16_t v;
                    std::memcpy(&v, p, 2);
                    items[i] = v;
                } else
                    std::memcpy(&items[i], p, 4);
            }
            out.Items = Shared(std::move(items));
        }
        out.Highest = HighestIndex(out.Items.data(), out.Items.size());
        return m_IndexCache.emplace(index, std::move(out)).first->second;
    }

    // 0, 1, 2, ... for a primitive without indices, one list per vertex count.
    MeshArray<std::uint32_t> Sequence(std::size_t count, const std::string& where) {
        if (auto it = m_Sequences.find(count); it != m_Sequences.end()) return it->second;
        m_Budget.Charge(static_cast<std::uint64_t>(count) * 4, where + ": generated indices");
        std::vector<std::uint32_t> items(count);
        for (std::size_t i = 0; i < count; ++i) items[i] = static_cast<std::uint32_t>(i);
        return m_Sequences.emplace(count, Shared(std::move(items))).first->second;
    }

    // The geometry of one primitive.
    struct Part {
        MeshArray<glm::vec3> Positions, Normals;
        MeshArray<glm::vec2> TexCoords;
        MeshArray<std::uint32_t> Indices;
    };

    static int Attribute(const tinygltf::Primitive& primitive, const char* name) {
        auto it = primitive.attributes.find(name);
        return it == primitive.attributes.end() ? -1 : it->second;
    }

    Part ReadPart(const tinygltf::Primitive& primitive, const std::string& where) {
        Part part;
        if (primitive.extensions.count("KHR_draco_mesh_compression")) return DecodeDraco(primitive, where);
        const int position = Attribute(primitive, "POSITION");
        if (position < 0) throw PackageError(where + ": no POSITION attribute");
        part.Positions = FloatAttribute<glm::vec3>(position, TINYGLTF_TYPE_VEC3, where);
        if (int normal = Attribute(primitive, "NORMAL"); normal >= 0 || primitive.attributes.count("NORMAL")) {
            part.Normals = FloatAttribute<glm::vec3>(normal, TINYGLTF_TYPE_VEC3, where);
            if (part.Normals.size() != part.Positions.size()) throw PackageError(where + ": NORMAL and POSITION differ in count");
        }
        if (int uv = Attribute(primitive, "TEXCOORD_0"); uv >= 0 || primitive.attributes.count("TEXCOORD_0")) {
            part.TexCoords = FloatAttribute<glm::vec2>(uv, TINYGLTF_TYPE_VEC2, where);
            if (part.TexCoords.size() != part.Positions.size())
                throw PackageError(where + ": TEXCOORD_0 and POSITION differ in count");
        }
        if (primitive.indices >= 0) {
            const IndexData& indices = Indices(primitive.indices, where);
            if (!indices.Items.empty() && indices.Highest >= part.Positions.size())
                throw PackageError(where + ": index " + std::to_string(indices.Highest) + " is past the last vertex");
            part.Indices = indices.Items;
        } else {
            part.Indices = Sequence(part.Positions.size(), where);
        }
        return part;
    }

    Part DecodeDraco(const tinygltf::Primitive& primitive, const std::string& where) {
#ifdef ORVANTO_HAS_DRACO
        const tinygltf::Value& ext = primitive.extensions.at("KHR_draco_mesh_compression");
        const tinygltf::Value& viewValue = ext.Get("bufferView");
        const tinygltf::Value& attributes = ext.Get("attributes");
        if (!viewValue.IsInt() || !attributes.IsObject())
            throw PackageError(where + ": KHR_draco_mesh_compression needs a bufferView and attributes");
        const int viewIndex = viewValue.GetNumberAsInt();
        if (viewIndex < 0 || viewIndex >= static_cast<int>(m_Model.bufferViews.size()))
            throw PackageError(where + ": buffer view " + std::to_string(viewIndex) + " does not exist");
        const auto& view = m_Model.bufferViews[static_cast<std::size_t>(viewIndex)];
        if (view.buffer < 0 || view.buffer >= static_cast<int>(m_Buffers.size()) ||
            static_cast<std::uint64_t>(view.byteOffset) + view.byteLength >
                m_Buffers[static_cast<std::size_t>(view.buffer)]->size())
            throw PackageError(where + ": buffer view " + std::to_string(viewIndex) + " runs past its buffer");
        const auto* data = m_Buffers[static_cast<std::size_t>(view.buffer)]->data() + view.byteOffset;
        draco::DecoderBuffer buffer;
        buffer.Init(reinterpret_cast<const char*>(data), view.byteLength);
        draco::Decoder decoder;
        auto decoded = decoder.DecodeMeshFromBuffer(&buffer);
        if (!decoded.ok()) throw PackageError(where + ": the Draco data does not decode: " + decoded.status().error_msg_string());
        std::unique_ptr<draco::Mesh> mesh = std::move(decoded).value();
        const std::uint64_t points = mesh->num_points(), faces = mesh->num_faces();
        m_Budget.Charge(points * (12 + 12 + 8) + faces * 12, where + ": Draco geometry");

        auto read = [&](const char* name, int components, auto& out) {
            const tinygltf::Value& id = attributes.Get(name);
            if (!id.IsInt()) return false;
            const draco::PointAttribute* attribute =
                mesh->GetAttributeByUniqueId(static_cast<std::uint32_t>(id.GetNumberAsInt()));
            if (!attribute || attribute->num_components() != components)
                throw PackageError(where + ": the Draco data has no " + std::string(name) + " attribute of " +
                                   std::to_string(components) + " components");
            using V = typename std::decay_t<decltype(out)>::value_type;
            out.resize(points);
            for (draco::PointIndex i(0); i < static_cast<std::uint32_t>(points); ++i)
                if (!attribute->ConvertValue<float>(attribute->mapped_index(i), static_cast<std::int8_t>(components),
                                                    &out[i.value()][0]))
                    throw PackageError(where + ": the Draco " + std::string(name) + " attribute does not convert to numbers");
            (void)sizeof(V);
            return true;
        };
        std::vector<glm::vec3> positions, normals;
        std::vector<glm::vec2> texCoords;
        if (!read("POSITION", 3, positions)) throw PackageError(where + ": no POSITION attribute");
        read("NORMAL", 3, normals);
        read("TEXCOORD_0", 2, texCoords);
        std::vector<std::uint32_t> indices;
        indices.reserve(faces * 3);
        for (draco::FaceIndex f(0); f < static_cast<std::uint32_t>(faces); ++f)
            for (int k = 0; k < 3; ++k) indices.push_back(mesh->face(f)[k].value());
        for (std::uint32_t i : indices)
            if (i >= points) throw PackageError(where + ": index " + std::to_string(i) + " is past the last vertex");
        Part part;
        part.Positions = Shared(std::move(positions));
        part.Normals = Shared(std::move(normals));
        part.TexCoords = Shared(std::move(texCoords));
        part.Indices = Shared(std::move(indices));
        return part;
#else
        (void)primitive;
        throw PackageError(where + ": KHR_draco_mesh_compression is not available in this build");
#endif
    }

    void ConvertMeshes() {
        auto& meshes = m_Bundle->Assets->Meshes;
        m_MeshMaterials.resize(m_Model.meshes.size());
        // Meshes made of the same primitives' geometry share one result.
        std::map<std::vector<std::tuple<int, int, int, int>>, std::shared_ptr<const Mesh>> geometryCache;
        for (std::size_t m = 0; m < m_Model.meshes.size(); ++m) {
            const auto& source = m_Model.meshes[m];
            const std::string meshName = source.name.empty() ? "mesh " + std::to_string(m) : source.name;
            std::vector<const tinygltf::Primitive*> unique;
            std::vector<std::tuple<int, int, int, int>> key;
            // Primitives that share their geometry (one per material slot) are read once.
            std::set<std::pair<int, int>> seen;
            bool draco = false;
            for (std::size_t p = 0; p < source.primitives.size(); ++p) {
                const auto& primitive = source.primitives[p];
                const std::string where = "mesh \"" + meshName + "\" primitive " + std::to_string(p);
                if (primitive.mode != -1 && primitive.mode != TINYGLTF_MODE_TRIANGLES)
                    throw PackageError(where + ": only triangle lists are supported");
                if (primitive.material >= static_cast<int>(m_Model.materials.size()) || primitive.material < -1)
                    throw PackageError(where + ": material " + std::to_string(primitive.material) + " does not exist");
                if (primitive.indices < -1)
                    throw PackageError(where + ": indices " + std::to_string(primitive.indices) + " is not an accessor");
                m_MeshMaterials[m].push_back(primitive.material >= 0 ? primitive.material : DefaultMaterial());
                draco = draco || primitive.extensions.count("KHR_draco_mesh_compression");
                const int position = Attribute(primitive, "POSITION");
                if (!seen.insert({position, primitive.indices}).second) continue;
                unique.push_back(&primitive);
                key.emplace_back(position, Attribute(primitive, "NORMAL"), Attribute(primitive, "TEXCOORD_0"), primitive.indices);
            }

            auto mesh = std::make_shared<Mesh>();
            if (auto it = geometryCache.find(key); !draco && it != geometryCache.end()) {
                *mesh = *it->second; // views: nothing is copied
                mesh->Name = source.name;
                meshes.push_back(std::move(mesh));
                continue;
            }
            mesh->Name = source.name;
            std::vector<Part> parts;
            for (std::size_t i = 0; i < unique.size(); ++i)
                parts.push_back(ReadPart(*unique[i], "mesh \"" + meshName + "\" primitive " + std::to_string(i)));
            if (parts.size() == 1) {
                // The usual case, one geometry per mesh: take the arrays (views) as they are.
                mesh->Positions = std::move(parts[0].Positions);
                mesh->Normals = std::move(parts[0].Normals);
                mesh->TexCoords = std::move(parts[0].TexCoords);
                mesh->Indices = std::move(parts[0].Indices);
            } else if (!parts.empty()) {
                Concatenate(parts, *mesh, meshName);
            }
            if (!mesh->Positions.empty())
                Bounds(mesh->Positions.data(), mesh->Positions.size(), mesh->BoundsMin, mesh->BoundsMax);
            if (!draco) geometryCache.emplace(key, mesh);
            meshes.push_back(std::move(mesh));
        }
    }

    // Several primitives become one vertex list; normals and texture coordinates are kept only
    // when every primitive has them.
    void Concatenate(const std::vector<Part>& parts, Mesh& mesh, const std::string& meshName) {
        std::uint64_t vertices = 0, indices = 0;
        bool normals = true, texCoords = true;
        for (const Part& p : parts) {
            vertices += p.Positions.size();
            indices += p.Indices.size();
            normals = normals && !p.Normals.empty();
            texCoords = texCoords && !p.TexCoords.empty();
        }
        if (vertices > std::numeric_limits<std::uint32_t>::max())
            throw PackageError("mesh \"" + meshName + "\": too many vertices");
        m_Budget.Charge(vertices * (12 + (normals ? 12 : 0) + (texCoords ? 8 : 0)) + indices * 4, "mesh \"" + meshName + "\"");
        std::vector<glm::vec3> positions, normalList;
        std::vector<glm::vec2> uvs;
        std::vector<std::uint32_t> indexList;
        positions.reserve(vertices);
        indexList.reserve(indices);
        for (const Part& p : parts) {
            const auto base = static_cast<std::uint32_t>(positions.size());
            positions.insert(positions.end(), p.Positions.begin(), p.Positions.end());
            if (normals) normalList.insert(normalList.end(), p.Normals.begin(), p.Normals.end());
            if (texCoords) uvs.insert(uvs.end(), p.TexCoords.begin(), p.TexCoords.end());
            for (std::uint32_t i : p.Indices) indexList.push_back(base + i);
        }
        mesh.Positions = Shared(std::move(positions));
        mesh.Normals = Shared(std::move(normalList));
        mesh.TexCoords = Shared(std::move(uvs));
        mesh.Indices = Shared(std::move(indexList));
    }

    void CheckHierarchy() {
        const std::size_t n = m_Model.nodes.size();
        m_HasParent.assign(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            for (int child : m_Model.nodes[i].children) {
                if (child < 0 || child >= static_cast<int>(n))
                    throw PackageError("node \"" + NodeName(static_cast<int>(i)) + "\": child " + std::to_string(child) +
                                       " does not exist");
                if (m_HasParent[static_cast<std::size_t>(child)])
                    throw PackageError("node \"" + NodeName(child) + "\" has more than one parent");
                m_HasParent[static_cast<std::size_t>(child)] = true;
            }
        }
        // With one parent each and parentless roots, no loop is reachable from a root; the depth
        // limit of ConvertNode still bounds the recursion.
    }

    static void CheckFinite(const std::vector<double>& values, const std::string& path, const char* what) {
        for (double v : values)
            if (!FiniteAsFloat(v))
                throw PackageError(fmt::format("node \"{}\": {} value {} is out of range", path, what, Number(v)));
    }

    void ReadTransform(const tinygltf::Node& source, const std::string& path, TemplateNode& node) const {
        if (!source.matrix.empty()) {
            if (source.matrix.size() != 16) throw PackageError("node \"" + path + "\": its matrix does not have 16 values");
            CheckFinite(source.matrix, path, "matrix");
            glm::mat4 matrix(1.0f);
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) matrix[c][r] = static_cast<float>(source.matrix[static_cast<std::size_t>(c * 4 + r)]);
            glm::vec3 skew;
            glm::vec4 perspective;
            if (!glm::decompose(matrix, node.Scale, node.Rotation, node.Position, skew, perspective) ||
                !std::isfinite(node.Rotation.w) || !std::isfinite(node.Scale.x) || !std::isfinite(node.Scale.y) ||
                !std::isfinite(node.Scale.z))
                throw PackageError("node \"" + path + "\": its matrix " + Numbers(source.matrix) + " is not a transform");
            return;
        }
        if (source.translation.size() == 3) {
            CheckFinite(source.translation, path, "translation");
            node.Position = glm::vec3(source.translation[0], source.translation[1], source.translation[2]);
        }
        if (source.rotation.size() == 4) { // glTF order is x, y, z, w
            CheckFinite(source.rotation, path, "rotation");
            const glm::quat q(static_cast<float>(source.rotation[3]), static_cast<float>(source.rotation[0]),
                              static_cast<float>(source.rotation[1]), static_cast<float>(source.rotation[2]));
            if (!(glm::length(q) > 1e-6f))
                throw PackageError("node \"" + path + "\": rotation " + Numbers(source.rotation) + " is not a rotation");
            node.Rotation = glm::normalize(q);
        }
        if (source.scale.size() == 3) {
            CheckFinite(source.scale, path, "scale");
            node.Scale = glm::vec3(source.scale[0], source.scale[1], source.scale[2]);
        }
    }

    TemplateNode ConvertNode(int index, const std::string& path, int depth) {
        if (depth > k_MaxNodeDepth)
            throw PackageError("node \"" + path + "\": the hierarchy is deeper than " + std::to_string(k_MaxNodeDepth) +
                               " levels (or loops)");
        const auto& source = m_Model.nodes[static_cast<std::size_t>(index)];
        TemplateNode node;
        node.Name = NodeName(index);
        ReadTransform(source, path, node);

        if (source.mesh >= 0 || source.mesh < -1) {
            if (source.mesh >= static_cast<int>(m_Model.meshes.size()) || source.mesh < -1)
                throw PackageError("node \"" + path + "\": mesh " + std::to_string(source.mesh) + " does not exist");
            node.MeshIndex = source.mesh;
            node.MaterialIndices = m_MeshMaterials[static_cast<std::size_t>(source.mesh)];
        }

        ReadExtras(source.extras_json_string, path, node);

        for (int child : source.children) node.Children.push_back(ConvertNode(child, path + "/" + NodeName(child), depth + 1));
        return node;
    }

    static void ReadExtras(const std::string& text, const std::string& path, TemplateNode& node) {
        if (text.empty()) return;
        nlohmann::json extras = nlohmann::json::parse(text, nullptr, false);
        if (extras.is_discarded()) throw PackageError("node \"" + path + "\": its extras are not JSON");
        if (!extras.is_object()) return; // extras of another tool: not ours to read
        if (auto tag = extras.find("tag"); tag != extras.end()) {
            if (!tag->is_string()) throw PackageError("node \"" + path + "\": \"tag\" must be a string");
            node.Tag = tag->get<std::string>();
        }
        if (auto active = extras.find("active"); active != extras.end()) {
            if (!active->is_boolean()) throw PackageError("node \"" + path + "\": \"active\" must be true or false");
            node.Active = active->get<bool>();
        }
        if (auto components = extras.find("components"); components != extras.end()) {
            if (!components->is_array()) throw PackageError("node \"" + path + "\": \"components\" must be a list");
            for (std::size_t i = 0; i < components->size(); ++i) {
                const auto& component = (*components)[i];
                if (!component.is_object() || !component.contains("type") || !component["type"].is_string())
                    throw PackageError("node \"" + path + "\": component " + std::to_string(i) +
                                       " must be an object with a \"type\" name");
            }
            node.Components = std::move(*components);
        }
    }

    tinygltf::Model& m_Model;
    DecodeBudget& m_Budget;
    PackageContent* m_Bundle = nullptr;
    std::vector<Storage> m_Buffers;
    std::map<std::pair<int, int>, MeshArray<glm::vec3>> m_Vec3Cache;
    std::map<std::pair<int, int>, MeshArray<glm::vec2>> m_Vec2Cache;
    std::map<int, IndexData> m_IndexCache;
    std::map<std::size_t, MeshArray<std::uint32_t>> m_Sequences;
    std::vector<std::vector<int>> m_MeshMaterials;
    std::vector<bool> m_HasParent;
    int m_DefaultMaterial = -1;
};

} // namespace

std::string UnnamedNodeName(int index) { return "node " + std::to_string(index); }

PackageContent ConvertModel(tinygltf::Model& model, const std::string& fallbackName, DecodeBudget& budget) {
    return GltfTemplateLoader(model, budget).Build(fallbackName);
}

} // namespace Platform
