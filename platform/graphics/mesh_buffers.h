#pragma once

// Meshes in GL memory: each mesh's vertex arrays, its indices and its morph targets are uploaded
// once, at the first draw, and again only when one of its arrays has changed since (MeshArray
// counts its changes). A skinned or morphing mesh keeps its bind pose here and is deformed by the
// vertex shader. Buffers are freed at the first frame after their mesh is gone, and the least
// recently drawn meshes are dropped while the cache holds more than its budget.

#include "platform/scene/template.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Platform::Graphics {

// One mesh's GL buffers (0 where the mesh has no such array).
struct GpuMesh {
    std::size_t Vertices = 0;
    unsigned Positions = 0, Normals = 0, TexCoords[2] = {0, 0}, Tangents = 0, Colors = 0, Joints = 0, Weights = 0;
    // Triangles, then lines, then points, in one element buffer (offsets and counts in indices).
    unsigned Indices = 0;
    std::size_t Triangles = 0, Lines = 0, Points = 0;
    // The morph targets' displacements as a buffer texture of RGBA32F texels: for target t and
    // vertex v, texel (t * Vertices + v) * 2 holds the position's and the next one the normal's.
    unsigned Morphs = 0, MorphTexture = 0;
    std::size_t MorphTargets = 0;
    // Tangents made for a normal map read at texture coordinate set 0 or 1 of a mesh that has none.
    unsigned MadeTangents[2] = {0, 0};
    // The triangles enclose a convex solid, front faces out (a box): seen from outside it, its
    // back faces lie behind its front ones. Low and High bound its positions (then only).
    bool ClosedConvex = false;
    glm::vec3 Low{0.0f}, High{0.0f};
    // Every triangle's corners (and every line's ends) share one normal, as a box's faces do:
    // the normal is the same wherever a face is shaded.
    bool FlatNormals = false;
};

class MeshBuffers {
public:
    explicit MeshBuffers(std::size_t budgetBytes = std::size_t{512} << 20);
    ~MeshBuffers();
    MeshBuffers(const MeshBuffers&) = delete;
    MeshBuffers& operator=(const MeshBuffers&) = delete;

    // The mesh's buffers, uploaded when they are missing or stale; null for a mesh that cannot
    // be drawn (no positions, or indices past them). Valid until the next call.
    GpuMesh* For(const std::shared_ptr<const Mesh>& mesh);
    // The tangents for a normal map at texture coordinate set `set`: the mesh's own, or made once.
    unsigned TangentsFor(const Mesh& mesh, GpuMesh& buffers, int set);
    // Frees the buffers of meshes that are gone, then the least recently drawn past the budget.
    void FreeGone();

    std::size_t Meshes() const { return m_Entries.size(); }
    std::size_t Bytes() const { return m_Bytes; }
    // Uploads so far (a mesh's first one and each after it changed).
    std::size_t Uploads() const { return m_Uploads; }

private:
    // What a mesh's arrays were when they were uploaded: where they lay, their sizes and changes.
    struct Stamp {
        const void* Data;
        std::size_t Size;
        std::uint64_t Changes;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        std::weak_ptr<const Mesh> Source;
        std::vector<Stamp> Stamps;
        GpuMesh Gl;
        std::size_t Bytes = 0;
        std::uint64_t LastDrawn = 0;
        bool Drawable = false;
    };
    static void StampsOf(const Mesh& mesh, std::vector<Stamp>& out);
    // Uploads the mesh into `entry` (false: it cannot be drawn).
    bool Upload(const Mesh& mesh, Entry& entry);
    void Release(Entry& entry);

    std::map<const Mesh*, Entry> m_Entries;
    std::vector<Stamp> m_Scratch;
    std::vector<std::uint32_t> m_Sequence; // 0, 1, 2, ... for meshes without indices
    std::size_t m_Budget;
    std::size_t m_Bytes = 0;
    std::size_t m_Uploads = 0;
    std::uint64_t m_Frame = 0;
    int m_MaxTexels = 0;
};

} // namespace Platform::Graphics
