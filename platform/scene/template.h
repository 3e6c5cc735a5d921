#pragma once

// A template object is data: a tree of nodes plus the meshes and materials it uses. Scene files
// and content packages both produce templates; Instantiate turns one into a live hierarchy.

#include "platform/scene/animation_data.h"

#include <glm/ext/vector_uint4_sized.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_precision.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

#include <glm/vec2.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// The elements of one mesh array: either its own, or a view into storage that a loader shares
// (a package's buffers, kept alive by the view's owner), so that large meshes are not copied
// and meshes with the same data share it. Reading never copies; the first change made to a view
// turns it into its own copy. Reads like a vector and converts to std::span<const T>. Every change
// counts up Changes(), so that a copy elsewhere (the renderer's GPU buffers) knows when it is stale;
// a change written through MutableData counts when MutableData is called.
template <class T>
class MeshArray {
public:
    MeshArray() = default;
    MeshArray(std::vector<T> items) : m_Own(std::move(items)) { Point(); }
    MeshArray(std::initializer_list<T> items) : m_Own(items) { Point(); }
    // `size` elements at `data`, which `owner` keeps alive.
    static MeshArray View(std::shared_ptr<const void> owner, const T* data, std::size_t size) {
        MeshArray a;
        a.m_Owner = std::move(owner);
        a.m_Data = data;
        a.m_Size = size;
        return a;
    }

    MeshArray(const MeshArray& other) { *this = other; }
    MeshArray(MeshArray&& other) noexcept { *this = std::move(other); }
    MeshArray& operator=(const MeshArray& other) {
        if (this == &other) return *this;
        m_Owner = other.m_Owner;
        m_Own = m_Owner ? std::vector<T>{} : other.m_Own;
        if (m_Owner) {
            m_Data = other.m_Data;
            m_Size = other.m_Size;
            ++m_Changes;
        } else {
            Point();
        }
        return *this;
    }
    MeshArray& operator=(MeshArray&& other) noexcept {
        if (this == &other) return *this;
        m_Owner = std::move(other.m_Owner);
        m_Own = std::move(other.m_Own);
        if (m_Owner) {
            m_Data = other.m_Data;
            m_Size = other.m_Size;
            ++m_Changes;
        } else {
            Point();
        }
        other.m_Own.clear();
        other.Point();
        return *this;
    }

    std::size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    const T* data() const { return m_Data; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    const T& operator[](std::size_t i) const { return m_Data[i]; }
    const T& front() const { return m_Data[0]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    operator std::span<const T>() const { return {m_Data, m_Size}; }
    std::vector<T> ToVector() const { return std::vector<T>(begin(), end()); }
    friend bool operator==(const MeshArray& a, std::span<const T> b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const MeshArray& a, const MeshArray& b) { return a == std::span<const T>(b); }
    friend bool operator==(const MeshArray& a, const std::vector<T>& b) { return a == std::span<const T>(b); }
    // True while the elements are a view into shared storage.
    bool IsView() const { return m_Owner != nullptr; }
    // How many times the elements have changed (or may have, through MutableData).
    std::uint64_t Changes() const { return m_Changes; }

    void clear() {
        m_Owner.reset();
        m_Own.clear();
        Point();
    }
    void reserve(std::size_t n) {
        Own();
        m_Own.reserve(n);
        Point();
    }
    void resize(std::size_t n) {
        Own();
        m_Own.resize(n);
        Point();
    }
    void push_back(const T& value) {
        Own();
        m_Own.push_back(value);
        Point();
    }
    template <class... A>
    T& emplace_back(A&&... args) {
        Own();
        T& made = m_Own.emplace_back(std::forward<A>(args)...);
        Point();
        return made;
    }
    void insert(const T* at, std::initializer_list<T> items) { insert(at, items.begin(), items.end()); }
    template <class It>
    void insert(const T* at, It first, It last) {
        const auto offset = static_cast<std::ptrdiff_t>(at - m_Data);
        Own();
        m_Own.insert(m_Own.begin() + offset, first, last);
        Point();
    }
    T* MutableData() {
        Own();
        ++m_Changes;
        return m_Own.data();
    }

private:
    void Own() {
        if (!m_Owner) return;
        m_Own.assign(m_Data, m_Data + m_Size);
        m_Owner.reset();
        Point();
    }
    void Point() {
        m_Data = m_Own.data();
        m_Size = m_Own.size();
        ++m_Changes;
    }

    std::vector<T> m_Own;
    std::shared_ptr<const void> m_Owner;
    const T* m_Data = nullptr;
    std::size_t m_Size = 0;
    std::uint64_t m_Changes = 0;
};

// How a primitive's indices join its vertices, as glTF numbers them.
enum class PrimitiveMode {
    Points = 0,
    Lines = 1,
    LineLoop = 2,
    LineStrip = 3,
    Triangles = 4,
    TriangleStrip = 5,
    TriangleFan = 6
};

struct Mesh {
    std::string Name;
    MeshArray<glm::vec3> Positions;
    MeshArray<glm::vec3> Normals;    // empty, or one per position
    MeshArray<glm::vec2> TexCoords;  // empty, or one per position; (0, 0) is the image's top left
    MeshArray<glm::vec2> TexCoords1; // the second set, for textures that name it
    MeshArray<glm::vec4> Tangents;   // xyz and the bitangent's sign in w
    MeshArray<glm::vec4> Colors;     // RGBA, linear; empty, or one per position
    // Triangles only (strips and fans are made lists at load): what the renderer draws and hit
    // tests and colliders read.
    MeshArray<std::uint32_t> Indices;
    // A run of Indices (a first index and a count).
    struct IndexRange {
        std::size_t First = 0;
        std::size_t Count = 0;
        bool operator==(const IndexRange&) const = default;
    };
    // The run of Indices each material slot draws, in slot order: a primitive's triangles (an
    // empty run for one of lines or points; primitives of the same geometry share a run).
    // Empty: the first slot draws every triangle.
    std::vector<IndexRange> SlotRanges;
    // Primitives of other modes, drawn one pixel wide: pairs of line ends (line
    // strips and loops as lists of segments) and single points.
    MeshArray<std::uint32_t> LineIndices;
    MeshArray<std::uint32_t> PointIndices;
    // Skinning and morphing data (SkinnedMesh poses it, the renderer draws it deformed): four
    // joints and weights per vertex, and morph targets' displacements with their default weights.
    MeshArray<glm::u16vec4> Joints;
    MeshArray<glm::vec4> Weights;
    struct MorphTarget {
        MeshArray<glm::vec3> Positions, Normals, Tangents; // each empty or one per position
    };
    std::vector<MorphTarget> Targets;
    std::vector<float> TargetWeights;
    glm::vec3 BoundsMin{0.0f};
    glm::vec3 BoundsMax{0.0f};

    // What each source primitive was, for listings: its mode, vertex count and the extensions
    // decoded to read it.
    struct PrimitiveInfo {
        PrimitiveMode Mode = PrimitiveMode::Triangles;
        std::size_t Vertices = 0;
        std::vector<std::string> Extensions;
    };
    std::vector<PrimitiveInfo> Primitives;
};

// How a texture is sampled; the values of glTF's samplers.
enum class TextureWrap { Repeat, ClampToEdge, MirroredRepeat };
enum class TextureFilter { Nearest, Linear, NearestMipmapNearest, LinearMipmapNearest, NearestMipmapLinear, LinearMipmapLinear };

struct Texture {
    std::string Name;
    int Width = 0;
    int Height = 0;
    // Width * Height RGBA pixels of 8 bits, top row first; textures of one image share them.
    std::shared_ptr<const std::vector<std::uint8_t>> Pixels;
    TextureWrap WrapS = TextureWrap::Repeat;
    TextureWrap WrapT = TextureWrap::Repeat;
    TextureFilter MinFilter = TextureFilter::LinearMipmapLinear;
    TextureFilter MagFilter = TextureFilter::Linear;
};

// KHR_texture_transform of a texture reference: texture coordinates are scaled, rotated
// (radians, counter-clockwise) and offset in that order; TexCoord names the set it applies to.
struct TextureTransform {
    glm::vec2 Offset{0.0f};
    float Rotation = 0.0f;
    glm::vec2 Scale{1.0f};
    int TexCoord = 0;
};

// How a material's alpha is used: ignored (OPAQUE), a cutout at AlphaCutoff (MASK), or blended
// over what lies behind (BLEND).
enum class AlphaMode { Opaque, Mask, Blend };

// A glTF 2.0 metallic-roughness material. Colours and factors are linear; the base colour and
// emissive textures hold sRGB colours, the others linear data. Each texture is read at the
// coordinate set its transform names, transformed; a null texture is no texture. The defaults
// are glTF's.
struct Material {
    std::string Name;
    glm::vec4 Color{1.0f}; // base colour factor
    std::shared_ptr<const Texture> BaseColorTexture;
    TextureTransform BaseColorTransform;
    float Metallic = 1.0f;
    float Roughness = 1.0f;
    std::shared_ptr<const Texture> MetallicRoughnessTexture; // roughness in green, metalness in blue
    TextureTransform MetallicRoughnessTransform;
    std::shared_ptr<const Texture> NormalTexture; // tangent space
    TextureTransform NormalTransform;
    float NormalScale = 1.0f;
    std::shared_ptr<const Texture> OcclusionTexture; // in red
    TextureTransform OcclusionTransform;
    float OcclusionStrength = 1.0f;
    std::shared_ptr<const Texture> EmissiveTexture;
    TextureTransform EmissiveTransform;
    glm::vec3 Emissive{0.0f}; // the emissive factor times its strength
    AlphaMode Alpha = AlphaMode::Opaque;
    float AlphaCutoff = 0.5f;
    bool DoubleSided = false;
    bool Unlit = false; // the base colour as it is, without light
};

// The meshes and materials a template refers to by index. Whoever loaded them (a content package)
// owns this; live objects hold weak references, so that unloading a package with its objects
// leaves clones standing with empty mesh and material references. Skins (animation_data.h) name
// their joints by glTF node index (TemplateNode::SourceIndex).

struct TemplateAssets {
    std::vector<std::shared_ptr<Mesh>> Meshes;
    std::vector<std::shared_ptr<Material>> Materials;
    std::vector<std::shared_ptr<Texture>> Textures;
    std::vector<std::shared_ptr<const AnimationClip>> Animations;
    std::vector<std::shared_ptr<const Skin>> Skins;
};

struct TemplateNode {
    std::string Name;
    std::string Tag = "Untagged";
    bool Active = true;
    glm::vec3 Position{0.0f};
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 Scale{1.0f};
    // Component objects in the scene-file schema: [{"type": "Layer", "LayerId": 1, ...}, ...].
    nlohmann::json Components = nlohmann::json::array();
    // A mesh renderer is made for the node when MeshIndex >= 0; MaterialIndices are its slots.
    int MeshIndex = -1;
    std::vector<int> MaterialIndices;
    // From a content package: the skin of the node's mesh (an index into TemplateAssets::Skins,
    // or -1), and the node's own glTF index, by which skins name their joints (-1 elsewhere).
    int SkinIndex = -1;
    int SourceIndex = -1;
    std::vector<TemplateNode> Children;
};

struct Template {
    std::string Source; // file (and asset) name, for error messages
    TemplateNode Root;
    std::shared_ptr<TemplateAssets> Assets = std::make_shared<TemplateAssets>();
    // Set when Root is a node made to hold the single node below it (the viewer places Root, the
    // node keeps a transform of its own): references inside resolve from that node, as they do
    // in the node's own asset, so one list of components holds in both.
    bool ReferencesFromChild = false;
    // Set by a loader that logged this template's content problems, checked against this
    // registry, when it was loaded: Instantiate in a scene of that registry then gives them to
    // its caller without logging them again at every clone.
    const class ComponentRegistry* ProblemsReportedFor = nullptr;
};

} // namespace Platform
