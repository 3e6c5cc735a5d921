#pragma once

// glTF accessors read into mesh arrays, in every form glTF 2.0 and its ratified extensions allow:
// float, or 8- and 16-bit integers normalized or not (KHR_mesh_quantization), byte strides,
// sparse substitutions, and accessors without a buffer view (zeros). Tightly packed aligned float
// data and 32-bit indices are views into the package's buffers; anything converted is one copy,
// shared by every primitive that uses the accessor and charged to the load's budget. Every range
// is checked against its view and buffer first, and float data holding a number that is not
// finite is refused, naming the accessor. Places are spelt out only for a message (see
// MessagePlace): a reader given text or a function to spell it makes no string when all is well.
// Any thread; one reader per load.

#include "platform/bundle/decode_budget.h"
#include "platform/bundle/gltf_namespace.h"
#include "platform/bundle/message_place.h"
#include "platform/scene/template.h"

#include <glm/ext/vector_float1.hpp>
#include <glm/mat4x4.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tinygltf {
struct Model;
}

namespace Platform {

using BufferStorage = std::shared_ptr<const std::vector<std::uint8_t>>;

struct IndexList {
    MeshArray<std::uint32_t> Items;
    std::uint32_t Highest = 0; // 0 for an empty list
};

class GltfAccessors {
public:
    // Takes the model's buffers (the model is left without their bytes).
    GltfAccessors(tinygltf::Model& model, DecodeBudget& budget);

    // Accessor `index` as vectors of V (glm::vec1 for SCALAR, vec2, vec3 or vec4). An accessor
    // of fewer components than V (a VEC3 colour read as vec4) is padded with 1. Throws
    // PackageError "<where>: accessor N ...".
    template <class V>
    MeshArray<V> Floats(int index, const MessagePlace& where);
    // The same, showing `visit` every element in order, a run at a time while the run is in
    // cache: a bound or a check over the elements then costs no second pass over memory.
    template <class V>
    using ElementRuns = std::function<void(const V* elements, std::size_t count)>;
    template <class V>
    MeshArray<V> Floats(int index, const MessagePlace& where, const ElementRuns<V>& visit);
    // Float MAT4 elements (inverse bind matrices).
    std::vector<glm::mat4> Matrices(int index, const MessagePlace& where);
    // Joint indices: unsigned 8- or 16-bit VEC4.
    MeshArray<glm::u16vec4> Joints(int index, const MessagePlace& where);
    // Unsigned 8-, 16- or 32-bit SCALAR indices; 32-bit ones are viewed.
    const IndexList& Indices(int index, const MessagePlace& where);
    // 0, 1, 2, ... for a primitive without indices, one list per vertex count.
    MeshArray<std::uint32_t> Sequence(std::size_t count, const MessagePlace& where);

    // The number of elements of accessor `index`, checked to exist.
    std::size_t Count(int index, const MessagePlace& where) const;

    const std::vector<BufferStorage>& Buffers() const { return m_Buffers; }
    const std::vector<std::size_t>& BufferSizes() const { return m_BufferSizes; }

private:
    struct Span;
    Span Locate(int index, const MessagePlace& where) const;
    using FloatRuns = std::function<void(const float* values, std::size_t elements)>;
    std::shared_ptr<float[]> Convert(int index, int components, const MessagePlace& where, const FloatRuns& visit = {});

    tinygltf::Model& m_Model;
    DecodeBudget& m_Budget;
    std::vector<BufferStorage> m_Buffers;
    std::vector<std::size_t> m_BufferSizes;
    // What an accessor was read as, by accessor index, so that every mesh using it shares it.
    struct ReadFloats {
        std::shared_ptr<const void> Owner; // null until read
        const void* Data = nullptr;
    };
    std::vector<std::array<ReadFloats, 4>> m_Floats; // as vec1, vec2, vec3, vec4
    std::vector<std::optional<IndexList>> m_Indices;
    std::map<std::size_t, MeshArray<std::uint32_t>> m_Sequences;
};

// The highest of `count` indices; the bounding box of `count` > 0 positions; the first of
// `count` vectors whose squared length is farther than `tolerance` from 1, or `count`.
std::uint32_t HighestIndex(const std::uint32_t* items, std::size_t count);
void Bounds(const glm::vec3* positions, std::size_t count, glm::vec3& lowest, glm::vec3& highest);
std::size_t FirstNotUnitLength(const glm::vec3* vectors, std::size_t count, float tolerance);

// Loader-made data as a view, so that every mesh using it shares it and copies stay cheap.
template <class T>
MeshArray<T> Shared(std::vector<T> items) {
    auto owner = std::make_shared<const std::vector<T>>(std::move(items));
    return MeshArray<T>::View(owner, owner->data(), owner->size());
}

} // namespace Platform
