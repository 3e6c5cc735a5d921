#include "platform/bundle/gltf_accessors.h"

#include "platform/bundle/gltf.h"
#include "platform/bundle/gltf_template_loader.h"
#include "platform/bundle/view_bytes.h"

#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <smmintrin.h> // SSE4.1, used where the processor has it
#endif

namespace Platform {

namespace {

// "<where>: accessor N", for a message.
std::string AccessorPlace(const MessagePlace& where, int index) { return where.Text() + ": accessor " + std::to_string(index); }

// One component as a float: normalized integers map to 0..1 (unsigned) or -1..1 (signed).
float ComponentValue(const std::uint8_t* p, int type, bool normalized) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const auto v = static_cast<float>(static_cast<std::int8_t>(*p));
        return normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? static_cast<float>(*p) / 255.0f : static_cast<float>(*p);
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t s;
        std::memcpy(&s, p, 2);
        return normalized ? std::max(static_cast<float>(s) / 32767.0f, -1.0f) : static_cast<float>(s);
    }
    default: { // unsigned short; other types were refused before
        std::uint16_t s;
        std::memcpy(&s, p, 2);
        return normalized ? static_cast<float>(s) / 65535.0f : static_cast<float>(s);
    }
    }
}

std::uint32_t Unsigned(const std::uint8_t* p, std::size_t size) {
    if (size == 1) return *p;
    if (size == 2) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The first element holding a number that is not finite, or `count`. Exponent bits all set is
// infinity or NaN; one OR over the whole range keeps the usual case at memory speed.
std::size_t FirstNonFinite(const float* values, std::size_t count) {
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, 4);
        seen |= static_cast<std::uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
    }
    if (!seen) return count;
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return i;
    return count;
}

// Where a run of elements comes from and goes to: `count` elements of `given` components, one
// every `stride` bytes from `data`, of which `readable` bytes may be read, written as `n` floats
// each (components past `given` are 1).
struct ElementRun {
    const std::uint8_t* Data;
    std::size_t Stride, Count, Readable, Given, N;
    float* Out;
};

constexpr float k_NoLowerBound = -std::numeric_limits<float>::max();

// Elements made, checked and shown at a time: the floats of a run of vec4 stay within the cache
// closest to the core while the checks read them again.
constexpr std::size_t k_ElementRun = 2048;

// One component of type C as a float, times `scale`, at least `lowest` (normalized signed
// integers reach -1 at both of their lowest values). Floats are kept as they are, so that a
// value that is not finite stays one for the check that follows.
template <class C>
float ScaledComponent(const std::uint8_t* p, float scale, float lowest) {
    C v;
    std::memcpy(&v, p, sizeof(C));
    if constexpr (std::is_same_v<C, float>)
        return v;
    else
        return std::max(static_cast<float>(v) * scale, lowest);
}

// Elements one by one: what the vector loop leaves (the last elements, or every element without
// SSE2).
template <class C>
void ConvertElementsOneByOne(const ElementRun& run, std::size_t from, float scale, float lowest) {
    for (std::size_t i = from; i < run.Count; ++i) {
        const std::uint8_t* p = run.Data + i * run.Stride;
        float* o = run.Out + i * run.N;
        for (std::size_t c = 0; c < run.N; ++c)
            o[c] = c < run.Given ? ScaledComponent<C>(p + c * sizeof(C), scale, lowest) : 1.0f;
    }
}

#if defined(__SSE2__)
// Four components of type C at `p` as four floats (4 * sizeof(C) bytes are read).
template <class C>
__m128 FourComponents(const std::uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (std::is_same_v<C, float>) {
        return _mm_loadu_ps(reinterpret_cast<const float*>(p));
    } else if constexpr (sizeof(C) == 1) {
        std::int32_t word;
        std::memcpy(&word, p, 4);
        const __m128i bytes = _mm_cvtsi32_si128(word);
        if constexpr (std::is_signed_v<C>) { // each byte into the top of its lane, then shifted down with its sign
            const __m128i words = _mm_unpacklo_epi8(bytes, bytes);
            return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 24));
        } else {
            return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
        }
    } else {
        const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        if constexpr (std::is_signed_v<C>)
            return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16));
        else
            return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
    }
}

// Four components as four floats, widened by SSE2's unpacks and shifts (FourComponents), or in
// one instruction each by SSE4.1's (Sse41Load).
template <class C>
struct Sse2Load {
    static __m128 Four(const std::uint8_t* p) { return FourComponents<C>(p); }
};
template <class C>
struct Sse41Load {
    __attribute__((target("sse4.1"))) static __m128 Four(const std::uint8_t* p) {
        if constexpr (std::is_same_v<C, float>) {
            return _mm_loadu_ps(reinterpret_cast<const float*>(p));
        } else if constexpr (sizeof(C) == 1) {
            std::int32_t word;
            std::memcpy(&word, p, 4);
            const __m128i bytes = _mm_cvtsi32_si128(word);
            return _mm_cvtepi32_ps(std::is_signed_v<C> ? _mm_cvtepi8_epi32(bytes) : _mm_cvtepu8_epi32(bytes));
        } else {
            const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            return _mm_cvtepi32_ps(std::is_signed_v<C> ? _mm_cvtepi16_epi32(words) : _mm_cvtepu16_epi32(words));
        }
    }
};

// Elements of `Given` components into `N` floats each, one vector of four a element. Stores of
// four floats for three-component elements run one float into the next element, which that
// element's own store then writes: the last element is left to the loop one by one. Inlined into
// each caller, so that the loads are compiled for the caller's instruction set.
template <class C, std::size_t Given, std::size_t N, class Load>
__attribute__((always_inline)) inline std::size_t ConvertVectorsWith(const ElementRun& run, float scale, float lowest) {
    constexpr std::size_t k_Read = 4 * sizeof(C);
    if (run.Count == 0 || run.Readable < k_Read) return 0;
    std::size_t count = std::min(run.Count, (run.Readable - k_Read) / run.Stride + 1);
    if (N == 3 && count == run.Count) --count;
    const __m128 scales = _mm_set1_ps(scale), lowests = _mm_set1_ps(lowest), ones = _mm_set1_ps(1.0f);
    const std::uint8_t* p = run.Data;
    float* o = run.Out;
    for (std::size_t i = 0; i < count; ++i, p += run.Stride, o += N) {
        __m128 v = Load::Four(p);
        if constexpr (!std::is_same_v<C, float>) v = _mm_max_ps(_mm_mul_ps(v, scales), lowests);
        if constexpr (Given == 3 && N == 4) // x y z 1
            v = _mm_shuffle_ps(v, _mm_unpackhi_ps(v, ones), _MM_SHUFFLE(1, 0, 1, 0));
        if constexpr (N == 2)
            _mm_storel_pi(reinterpret_cast<__m64*>(o), v);
        else
            _mm_storeu_ps(o, v);
    }
    return count;
}

template <class C, std::size_t Given, std::size_t N>
std::size_t ConvertElementVectorsSse2(const ElementRun& run, float scale, float lowest) {
    return ConvertVectorsWith<C, Given, N, Sse2Load<C>>(run, scale, lowest);
}
template <class C, std::size_t Given, std::size_t N>
__attribute__((target("sse4.1"))) std::size_t ConvertElementVectorsSse41(const ElementRun& run, float scale, float lowest) {
    return ConvertVectorsWith<C, Given, N, Sse41Load<C>>(run, scale, lowest);
}

// Integers are widened with SSE4.1 where the processor has it (asked once, at run time).
template <class C, std::size_t Given, std::size_t N>
std::size_t ConvertElementVectors(const ElementRun& run, float scale, float lowest) {
    static const bool sse41 = __builtin_cpu_supports("sse4.1");
    if (!std::is_same_v<C, float> && sse41) return ConvertElementVectorsSse41<C, Given, N>(run, scale, lowest);
    return ConvertElementVectorsSse2<C, Given, N>(run, scale, lowest);
}
#endif

// One loop per component type and element shape, so that the usual quantized attributes convert
// at the speed of memory rather than of a dispatch per component.
template <class C>
void ConvertElements(const ElementRun& run, float scale, float lowest) {
    std::size_t done = 0;
#if defined(__SSE2__)
    if (run.Given == run.N && run.N == 2)
        done = ConvertElementVectors<C, 2, 2>(run, scale, lowest);
    else if (run.Given == run.N && run.N == 3)
        done = ConvertElementVectors<C, 3, 3>(run, scale, lowest);
    else if (run.Given == run.N && run.N == 4)
        done = ConvertElementVectors<C, 4, 4>(run, scale, lowest);
    else if (run.Given == 3 && run.N == 4)
        done = ConvertElementVectors<C, 3, 4>(run, scale, lowest);
#endif
    ConvertElementsOneByOne<C>(run, done, scale, lowest);
}

} // namespace

struct GltfAccessors::Span {
    const std::uint8_t* Data = nullptr; // null: no buffer view, every element is zero
    std::size_t Stride = 0;
    std::size_t Count = 0;
    int ComponentType = 0;
    std::size_t ComponentSize = 0;
    int Components = 0;
    bool Normalized = false;
    BufferStorage Owner;
};

GltfAccessors::GltfAccessors(tinygltf::Model& model, DecodeBudget& budget) : m_Model(model), m_Budget(budget) {
    for (auto& buffer : m_Model.buffers) {
        m_BufferSizes.push_back(buffer.data.size());
        m_Buffers.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(buffer.data)));
        buffer.data.clear();
    }
    m_Floats.resize(m_Model.accessors.size());
    m_Indices.resize(m_Model.accessors.size());
}

std::size_t GltfAccessors::Count(int index, const MessagePlace& where) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_Model.accessors.size())
        throw PackageError(AccessorPlace(where, index) + " does not exist");
    return m_Model.accessors[static_cast<std::size_t>(index)].count;
}

GltfAccessors::Span GltfAccessors::Locate(int index, const MessagePlace& where) const {
    Count(index, where);
    const auto& accessor = m_Model.accessors[static_cast<std::size_t>(index)];
    // Spelt out only for a message: most accessors of a package are read without one.
    auto name = [&] { return AccessorPlace(where, index); };
    Span out;
    out.ComponentType = accessor.componentType;
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(accessor.componentType));
    out.Components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type));
    if (size <= 0 || out.Components <= 0) throw PackageError(name() + " has no valid componentType and type");
    out.ComponentSize = static_cast<std::size_t>(size);
    out.Normalized = accessor.normalized;
    out.Count = accessor.count;
    const std::uint64_t elementSize = out.ComponentSize * static_cast<std::uint64_t>(out.Components);
    if (accessor.bufferView < 0) {
        // Zeros (then perhaps sparse values): nothing to read, but the count still costs memory.
        if (out.Count > std::numeric_limits<std::uint32_t>::max()) throw PackageError(name() + " has too many elements");
        return out;
    }
    const std::optional<ViewRange> within = ViewWithin(m_Model, accessor.bufferView, m_BufferSizes);
    const ViewRange view = within ? *within : CheckView(m_Model, accessor.bufferView, m_BufferSizes, name());
    out.Owner = m_Buffers[static_cast<std::size_t>(view.Buffer)];
    out.Stride = view.Stride != 0 ? view.Stride : static_cast<std::size_t>(elementSize);
    out.Data = out.Owner->data() + view.Offset + std::min<std::uint64_t>(accessor.byteOffset, view.Length);
    if (out.Count == 0) return out;
    if (out.Stride < elementSize || out.Stride > 255) throw PackageError(name() + " has an invalid stride");
    // Bounding count first keeps (count - 1) * stride far from overflowing.
    if (out.Count > out.Owner->size()) throw PackageError(name() + " runs past its buffer view");
    const std::uint64_t end =
        static_cast<std::uint64_t>(accessor.byteOffset) + static_cast<std::uint64_t>(out.Count - 1) * out.Stride + elementSize;
    if (end > view.Length) throw PackageError(name() + " runs past its buffer view");
    return out;
}

std::shared_ptr<float[]> GltfAccessors::Convert(int index, int components, const MessagePlace& where, const FloatRuns& visit) {
    const Span s = Locate(index, where);
    const auto& accessor = m_Model.accessors[static_cast<std::size_t>(index)];
    auto name = [&] { return AccessorPlace(where, index); };
    if (s.ComponentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT || s.ComponentType == TINYGLTF_COMPONENT_TYPE_DOUBLE)
        throw PackageError(name() + " has a component type that vertex data cannot have");
    const auto n = static_cast<std::size_t>(components);
    m_Budget.Charge(static_cast<std::uint64_t>(s.Count) * n * 4, name);
    // Every element is written below, padding included.
    std::shared_ptr<float[]> owner = std::make_shared_for_overwrite<float[]>(s.Count * n);
    const std::span<float> out(owner.get(), s.Count * n);
    const auto given = static_cast<std::size_t>(s.Components);
    auto store = [&](std::size_t element, const std::uint8_t* p) {
        for (std::size_t c = 0; c < given; ++c)
            out[element * n + c] = ComponentValue(p + c * s.ComponentSize, s.ComponentType, s.Normalized);
    };
    const bool floats = s.ComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
    auto checkFinite = [&](std::size_t from, std::size_t count) {
        const float* values = out.data() + from * n;
        if (std::size_t bad = FirstNonFinite(values, count * n); bad < count * n)
            throw PackageError(fmt::format("{}: element {} holds {}, not a finite number", name(), from + bad / n, values[bad]));
    };
    // Without sparse values to substitute, each run is checked and shown as soon as it is made.
    const bool runByRun = !accessor.sparse.isSparse;
    if (s.Data) {
        // The bytes the element loop may read, up to the end of the buffer: its vector loads
        // read four components of every element, past the last one of a narrower element.
        const std::size_t readable = static_cast<std::size_t>(s.Owner->data() + s.Owner->size() - s.Data);
        const bool norm = s.Normalized;
        const std::size_t step = runByRun ? k_ElementRun : std::max<std::size_t>(s.Count, 1);
        for (std::size_t from = 0; from < s.Count; from += step) {
            const std::size_t count = std::min(step, s.Count - from);
            const ElementRun run{s.Data + from * s.Stride, s.Stride, count, readable - from * s.Stride, given, n,
                                 out.data() + from * n};
            switch (s.ComponentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: ConvertElements<float>(run, 1.0f, k_NoLowerBound); break;
            case TINYGLTF_COMPONENT_TYPE_BYTE:
                ConvertElements<std::int8_t>(run, norm ? 1.0f / 127.0f : 1.0f, norm ? -1.0f : k_NoLowerBound);
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                ConvertElements<std::uint8_t>(run, norm ? 1.0f / 255.0f : 1.0f, k_NoLowerBound);
                break;
            case TINYGLTF_COMPONENT_TYPE_SHORT:
                ConvertElements<std::int16_t>(run, norm ? 1.0f / 32767.0f : 1.0f, norm ? -1.0f : k_NoLowerBound);
                break;
            default: ConvertElements<std::uint16_t>(run, norm ? 1.0f / 65535.0f : 1.0f, k_NoLowerBound); break;
            }
            if (runByRun) {
                if (floats) checkFinite(from, count);
                if (visit) visit(out.data() + from * n, count);
            }
        }
        if (runByRun) return owner;
    } else {
        for (std::size_t i = 0; i < s.Count; ++i)
            for (std::size_t c = 0; c < n; ++c) out[i * n + c] = c < given ? 0.0f : 1.0f;
    }
    if (accessor.sparse.isSparse) {
        const auto& sparse = accessor.sparse;
        const std::string label = name() + " (sparse)";
        if (sparse.count <= 0 || static_cast<std::size_t>(sparse.count) > s.Count)
            throw PackageError(label + ": count " + std::to_string(sparse.count) + " is not within the accessor's count");
        const auto count = static_cast<std::size_t>(sparse.count);
        const int indexSize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(sparse.indices.componentType));
        if (sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            throw PackageError(label + ": indices must be unsigned integers");
        auto range = [&](int viewIndex, int offset, std::uint64_t bytes, const char* what) {
            const ViewRange view = CheckView(m_Model, viewIndex, m_BufferSizes, label + " " + what);
            if (offset < 0 || static_cast<std::uint64_t>(offset) + bytes > view.Length)
                throw PackageError(label + ": its " + what + " run past buffer view " + std::to_string(viewIndex));
            return m_Buffers[static_cast<std::size_t>(view.Buffer)]->data() + view.Offset + static_cast<std::size_t>(offset);
        };
        const std::uint8_t* indices =
            range(sparse.indices.bufferView, sparse.indices.byteOffset, count * static_cast<std::uint64_t>(indexSize), "indices");
        const std::uint64_t elementSize = s.ComponentSize * given;
        const std::uint8_t* values = range(sparse.values.bufferView, sparse.values.byteOffset, count * elementSize, "values");
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t at =
                Unsigned(indices + k * static_cast<std::size_t>(indexSize), static_cast<std::size_t>(indexSize));
            if (at >= s.Count) throw PackageError(label + ": index " + std::to_string(at) + " is past the accessor's count");
            store(at, values + k * elementSize);
        }
    }
    if (floats) checkFinite(0, s.Count);
    if (visit) visit(out.data(), s.Count);
    return owner;
}

template <class V>
MeshArray<V> GltfAccessors::Floats(int index, const MessagePlace& where) {
    return Floats<V>(index, where, ElementRuns<V>{});
}

template <class V>
MeshArray<V> GltfAccessors::Floats(int index, const MessagePlace& where, const ElementRuns<V>& visit) {
    constexpr int k_Components = V::length();
    static_assert(k_Components >= 1 && k_Components <= 4);
    const std::size_t count = Count(index, where);
    ReadFloats& read = m_Floats[static_cast<std::size_t>(index)][k_Components - 1];
    if (read.Owner) {
        if (visit) visit(static_cast<const V*>(read.Data), count);
        return MeshArray<V>::View(read.Owner, static_cast<const V*>(read.Data), count);
    }
    const Span s = Locate(index, where);
    const auto& accessor = m_Model.accessors[static_cast<std::size_t>(index)];
    // Colours may be RGB for RGBA; everything else has the components its attribute needs.
    if (s.Components != k_Components && !(k_Components == 4 && s.Components == 3))
        throw PackageError(AccessorPlace(where, index) + " has the wrong element type");
    if (s.Data && s.ComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT && s.Components == k_Components && !accessor.sparse.isSparse &&
        s.Stride == sizeof(V) && reinterpret_cast<std::uintptr_t>(s.Data) % alignof(V) == 0) {
        const auto* elements = reinterpret_cast<const V*>(s.Data);
        // Checked and shown a run at a time, so that each is read from memory once.
        for (std::size_t from = 0; from < count; from += k_ElementRun) {
            const std::size_t run = std::min(k_ElementRun, count - from);
            const float* floats = &elements[from][0];
            if (std::size_t bad = FirstNonFinite(floats, run * k_Components); bad < run * k_Components)
                throw PackageError(fmt::format("{}: element {} holds {}, not a finite number", AccessorPlace(where, index),
                                               from + bad / k_Components, floats[bad]));
            if (visit) visit(elements + from, run);
        }
        read.Owner = s.Owner;
        read.Data = s.Data;
    } else {
        FloatRuns floats;
        if (visit)
            floats = [&](const float* values, std::size_t elements) { visit(reinterpret_cast<const V*>(values), elements); };
        std::shared_ptr<float[]> owner = Convert(index, k_Components, where, floats);
        read.Data = owner.get();
        read.Owner = std::move(owner);
    }
    return MeshArray<V>::View(read.Owner, static_cast<const V*>(read.Data), count);
}

template MeshArray<glm::vec1> GltfAccessors::Floats<glm::vec1>(int, const MessagePlace&);
template MeshArray<glm::vec2> GltfAccessors::Floats<glm::vec2>(int, const MessagePlace&);
template MeshArray<glm::vec3> GltfAccessors::Floats<glm::vec3>(int, const MessagePlace&);
template MeshArray<glm::vec4> GltfAccessors::Floats<glm::vec4>(int, const MessagePlace&);
template MeshArray<glm::vec1> GltfAccessors::Floats<glm::vec1>(int, const MessagePlace&, const ElementRuns<glm::vec1>&);
template MeshArray<glm::vec2> GltfAccessors::Floats<glm::vec2>(int, const MessagePlace&, const ElementRuns<glm::vec2>&);
template MeshArray<glm::vec3> GltfAccessors::Floats<glm::vec3>(int, const MessagePlace&, const ElementRuns<glm::vec3>&);
template MeshArray<glm::vec4> GltfAccessors::Floats<glm::vec4>(int, const MessagePlace&, const ElementRuns<glm::vec4>&);

std::vector<glm::mat4> GltfAccessors::Matrices(int index, const MessagePlace& where) {
    const Span s = Locate(index, where);
    if (s.Components != 16 || s.ComponentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
        throw PackageError(AccessorPlace(where, index) + " is not float MAT4 matrices");
    const std::shared_ptr<float[]> values = Convert(index, 16, where);
    std::vector<glm::mat4> out(s.Count);
    for (std::size_t i = 0; i < s.Count; ++i) out[i] = glm::make_mat4(values.get() + i * 16); // both column-major
    return out;
}

MeshArray<glm::u16vec4> GltfAccessors::Joints(int index, const MessagePlace& where) {
    const Span s = Locate(index, where);
    if (s.Components != 4 ||
        (s.ComponentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && s.ComponentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT))
        throw PackageError(AccessorPlace(where, index) + " is not unsigned 8- or 16-bit VEC4 joints");
    m_Budget.Charge(static_cast<std::uint64_t>(s.Count) * sizeof(glm::u16vec4), [&] { return AccessorPlace(where, index); });
    std::vector<glm::u16vec4> out(s.Count, glm::u16vec4(0));
    if (s.Data)
        for (std::size_t i = 0; i < s.Count; ++i)
            for (int c = 0; c < 4; ++c)
                out[i][c] = static_cast<std::uint16_t>(
                    Unsigned(s.Data + i * s.Stride + static_cast<std::size_t>(c) * s.ComponentSize, s.ComponentSize));
    return Shared(std::move(out));
}

const IndexList& GltfAccessors::Indices(int index, const MessagePlace& where) {
    Count(index, where);
    std::optional<IndexList>& read = m_Indices[static_cast<std::size_t>(index)];
    if (read) return *read;
    const Span s = Locate(index, where);
    const auto& accessor = m_Model.accessors[static_cast<std::size_t>(index)];
    if (s.Components != 1 ||
        (s.ComponentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && s.ComponentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
         s.ComponentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
        throw PackageError(AccessorPlace(where, index) + " has the wrong element type");
    IndexList out;
    if (s.Data && s.ComponentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT && s.Stride == 4 && !accessor.sparse.isSparse &&
        reinterpret_cast<std::uintptr_t>(s.Data) % alignof(std::uint32_t) == 0) {
        out.Items = MeshArray<std::uint32_t>::View(s.Owner, reinterpret_cast<const std::uint32_t*>(s.Data), s.Count);
    } else {
        if (accessor.sparse.isSparse) throw PackageError(AccessorPlace(where, index) + ": sparse indices are not supported");
        m_Budget.Charge(static_cast<std::uint64_t>(s.Count) * 4, [&] { return AccessorPlace(where, index); });
        std::shared_ptr<std::uint32_t[]> items = std::make_shared_for_overwrite<std::uint32_t[]>(s.Count);
        auto widen = [&]<class C>(C) {
            for (std::size_t i = 0; i < s.Count; ++i) {
                C v;
                std::memcpy(&v, s.Data + i * s.Stride, sizeof(C));
                items[i] = v;
            }
        };
        if (!s.Data)
            std::fill(items.get(), items.get() + s.Count, 0u);
        else if (s.ComponentSize == 1)
            widen(std::uint8_t{});
        else if (s.ComponentSize == 2)
            widen(std::uint16_t{});
        else
            widen(std::uint32_t{});
        out.Items = MeshArray<std::uint32_t>::View(items, items.get(), s.Count);
    }
    out.Highest = out.Items.empty() ? 0 : HighestIndex(out.Items.data(), out.Items.size());
    return read.emplace(std::move(out));
}

MeshArray<std::uint32_t> GltfAccessors::Sequence(std::size_t count, const MessagePlace& where) {
    if (auto it = m_Sequences.find(count); it != m_Sequences.end()) return it->second;
    m_Budget.Charge(static_cast<std::uint64_t>(count) * 4, [&] { return where.Text() + ": generated indices"; });
    std::vector<std::uint32_t> items(count);
    for (std::size_t i = 0; i < count; ++i) items[i] = static_cast<std::uint32_t>(i);
    return m_Sequences.emplace(count, Shared(std::move(items))).first->second;
}

// The highest of `count` indices, and the bounding box of `count` > 0 positions as glm::min and
// glm::max over them in order give it (a NaN coordinate is passed over, unless the first position
// has it). Mesh data is far larger than the caches and was just copied out of the package, so
// these passes read it from memory; independent minima and maxima, four to a vector register,
// keep them at the speed of memory rather than of a chain of compares.
namespace {

std::size_t FirstNotUnitLengthOneByOne(const glm::vec3* vectors, std::size_t from, std::size_t count, float tolerance) {
    for (std::size_t i = from; i < count; ++i)
        if (std::abs(glm::dot(vectors[i], vectors[i]) - 1.0f) > tolerance) return i;
    return count;
}

} // namespace

#if defined(__SSE2__)
namespace {

// SSE4.1's unsigned maximum, one instruction where SSE2 takes five: the indices of a large mesh
// are then read at the speed of memory. Every x86-64 made since 2008 has it; it is asked at run
// time, since the build targets them all.
__attribute__((target("sse4.1"))) std::uint32_t HighestIndexSse41(const std::uint32_t* items, std::size_t count) {
    __m128i m0 = _mm_setzero_si128(), m1 = m0, m2 = m0, m3 = m0;
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const auto* p = reinterpret_cast<const __m128i*>(items + i);
        m0 = _mm_max_epu32(m0, _mm_loadu_si128(p));
        m1 = _mm_max_epu32(m1, _mm_loadu_si128(p + 1));
        m2 = _mm_max_epu32(m2, _mm_loadu_si128(p + 2));
        m3 = _mm_max_epu32(m3, _mm_loadu_si128(p + 3));
    }
    std::uint32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_max_epu32(_mm_max_epu32(m0, m1), _mm_max_epu32(m2, m3)));
    std::uint32_t highest = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; i < count; ++i) highest = std::max(highest, items[i]);
    return highest;
}

} // namespace

std::uint32_t HighestIndex(const std::uint32_t* items, std::size_t count) {
    static const bool sse41 = __builtin_cpu_supports("sse4.1");
    if (sse41) return HighestIndexSse41(items, count);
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
std::size_t FirstNotUnitLength(const glm::vec3* vectors, std::size_t count, float tolerance) {
    static_assert(sizeof(glm::vec3) == 3 * sizeof(float));
    // Four vectors are three registers, x y z x, y z x y, z x y z, turned into one register of
    // each coordinate; their squares are summed in glm::dot's order. A block of them is tested
    // at once, and only a block that has one is searched for it.
    constexpr std::size_t k_Block = 64;
    const float* coords = &vectors[0].x;
    const __m128 one = _mm_set1_ps(1.0f), limit = _mm_set1_ps(tolerance);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    std::size_t block = 0;
    for (; block + k_Block <= count; block += k_Block) {
        __m128 far = _mm_setzero_ps();
        for (std::size_t v = block; v < block + k_Block; v += 4) {
            const float* p = coords + v * 3;
            const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
            const __m128 x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
            const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                            _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                            _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
            far = _mm_or_ps(far, _mm_cmpgt_ps(_mm_and_ps(_mm_sub_ps(squared, one), magnitude), limit));
        }
        if (_mm_movemask_ps(far)) return FirstNotUnitLengthOneByOne(vectors, block, block + k_Block, tolerance);
    }
    return FirstNotUnitLengthOneByOne(vectors, block, count, tolerance);
}
#else
std::size_t FirstNotUnitLength(const glm::vec3* vectors, std::size_t count, float tolerance) {
    return FirstNotUnitLengthOneByOne(vectors, 0, count, tolerance);
}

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

} // namespace Platform
