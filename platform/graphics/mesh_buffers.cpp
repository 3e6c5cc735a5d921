/*
 * Keeps meshes' vertex and index data in GL buffers, so that geometry is uploaded again only when
 * the mesh behind it has changed. For compares a list of stamps taken from the mesh with those
 * saved at the last upload, and on a difference releases the entry and fills it anew. Tangents are
 * made later, on request, and charged to the same entry. FreeGone counts frames, drops entries
 * whose mesh has died, then evicts the longest undrawn ones while the byte total is over budget.
 * Uploading, releasing and destruction all call GL, so they need its context current.
 */
#include "platform/graphics/mesh_buffers.h"

#include "platform/graphics/tangents.h"

#include <epoxy/gl.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <map>
#include <span>

namespace Platform::Graphics {

namespace {

// A static buffer of the items (0 and nothing uploaded when there are none).
template <class T>
unsigned StaticBuffer(GLenum target, std::span<const T> items, std::size_t& bytes) {
    // Zero is never a buffer name in GL, so callers can test the result to see whether the mesh
    // has that attribute.
    if (items.empty()) return 0;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    const std::size_t size = items.size() * sizeof(T);
    glBufferData(target, static_cast<GLsizeiptr>(size), items.data(), GL_STATIC_DRAW);
    // Adds to the caller's total instead of setting it, so one counter can run through a whole
    // upload.
    bytes += size;
    return buffer;
}

// Without indices a mesh is a triangle list, unless it holds only lines or points.
bool ListsItsTriangles(const Mesh& mesh) {
    // A mesh with only lines or points thus keeps an empty triangle list, and its vertices aren't
    // joined into triangles.
    return !mesh.Indices.empty() || !mesh.LineIndices.empty() || !mesh.PointIndices.empty();
}

// Whether the triangles enclose a convex solid with their front faces (counter-clockwise) outwards:
// each edge met once in each direction (by position, as faces may have vertices of their own) and
// no vertex in front of a face's plane. Only small meshes are looked at. Sets the bounds of the
// corners when it does.
// Whether each run of `corners` indices names one normal.
bool SharesNormals(std::span<const glm::vec3> normals, std::span<const std::uint32_t> indices, std::size_t corners) {
    // Normals are compared exactly. An empty list passes, so a mesh without lines isn't refused
    // for lacking them; an incomplete run at the end is ignored.
    for (std::size_t i = 0; i + corners <= indices.size(); i += corners)
        for (std::size_t k = 1; k < corners; ++k)
            if (normals[indices[i + k]] != normals[indices[i]]) return false;
    return true;
}

// Works on corners merged by position: a cube with 24 vertices, four per face, comes down to 8
// corners, and its 12 triangles give 36 directed edges that pair up into 18. The bounds are
// written before the plane test, so they mean something only when the result is true.
bool EnclosesConvexSolid(std::span<const glm::vec3> positions, std::span<const std::uint32_t> triangles, glm::vec3& low,
                         glm::vec3& high) {
    constexpr std::size_t k_MostTriangles = 64;
    // The limit keeps the quadratic searches below cheap: at most 192 indices are compared with
    // one another.
    if (triangles.empty() || triangles.size() > k_MostTriangles * 3) return false;
    std::vector<std::uint32_t> corner(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const glm::vec3& p = positions[triangles[i]];
        // A corner is named by the first place in the triangle list that has its position, not by
        // its vertex index.
        corner[i] = static_cast<std::uint32_t>(i);
        for (std::size_t j = 0; j < i; ++j)
            if (positions[triangles[j]] == p) {
                corner[i] = corner[j];
                break;
            }
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t t = 0; t < triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = corner[t + k], b = corner[t + (k + 1) % 3];
            // Refuses a triangle with two corners in one place, and a directed edge met twice, as
            // when two neighbours wind in opposite ways.
            if (a == b || ++edges[{a, b}] > 1) return false;
        }
    for (const auto& [edge, count] : edges)
        if (!edges.contains({edge.second, edge.first})) return false;
    low = high = positions[triangles[0]];
    for (std::uint32_t i : triangles) {
        low = glm::min(low, positions[i]);
        high = glm::max(high, positions[i]);
    }
    // The allowance for rounding grows with the size of the mesh: a unit cube, with a diagonal of
    // about 1.73, allows about 1.7e-6.
    const float tolerance = 1e-6f * glm::length(high - low);
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        const glm::vec3 a = positions[triangles[t]];
        const glm::vec3 n = glm::cross(positions[triangles[t + 1]] - a, positions[triangles[t + 2]] - a);
        const float area = glm::length(n);
        // Written as a negation so that a NaN area is refused along with a zero one.
        if (!(area > 0.0f)) return false;
        for (std::uint32_t i : triangles)
            if (glm::dot(n, positions[i] - a) > tolerance * area) return false;
    }
    return true;
}

} // namespace

MeshBuffers::MeshBuffers(std::size_t budgetBytes) : m_Budget(budgetBytes) {}

MeshBuffers::~MeshBuffers() {
    for (auto& [key, entry] : m_Entries) Release(entry);
}

// The order is fixed because For compares the lists element by element. The list of targets is
// stamped by address and length, and each target's arrays add stamps of their own.
void MeshBuffers::StampsOf(const Mesh& mesh, std::vector<Stamp>& out) {
    out.clear();
    const auto add = [&out]<class T>(const MeshArray<T>& a) { out.push_back({a.data(), a.size(), a.Changes()}); };
    add(mesh.Positions);
    add(mesh.Normals);
    add(mesh.TexCoords);
    add(mesh.TexCoords1);
    add(mesh.Tangents);
    add(mesh.Colors);
    add(mesh.Indices);
    add(mesh.LineIndices);
    add(mesh.PointIndices);
    add(mesh.Joints);
    add(mesh.Weights);
    out.push_back({mesh.Targets.data(), mesh.Targets.size(), 0});
    for (const Mesh::MorphTarget& target : mesh.Targets) {
        add(target.Positions);
        add(target.Normals);
    }
}

GpuMesh* MeshBuffers::For(const std::shared_ptr<const Mesh>& mesh) {
    if (!mesh) return nullptr;
    StampsOf(*mesh, m_Scratch);
    Entry& entry = m_Entries[mesh.get()];
    // The map is keyed by address, which a new mesh may take over from a dead one. The dead one's
    // weak pointer then locks to null, so the entry is refilled even if the stamps happen to
    // match.
    if (entry.Source.lock() != mesh || entry.Stamps != m_Scratch) {
        Release(entry);
        entry.Source = mesh;
        // Saved before the upload's outcome is known, so a mesh that can't be drawn isn't tried
        // again until it changes.
        entry.Stamps = m_Scratch;
        entry.Drawable = Upload(*mesh, entry);
        m_Bytes += entry.Bytes;
        ++m_Uploads;
    }
    entry.LastDrawn = m_Frame;
    return entry.Drawable ? &entry.Gl : nullptr;
}

bool MeshBuffers::Upload(const Mesh& mesh, Entry& entry) {
    const std::size_t n = mesh.Positions.size();
    if (n == 0) return false;
    std::span<const std::uint32_t> triangles = mesh.Indices;
    if (!ListsItsTriangles(mesh)) {
        // Leftover vertices that make no whole triangle are dropped: 8 vertices give 6 indices.
        const std::size_t count = n - n % 3;
        if (m_Sequence.size() < count) {
            const std::size_t from = m_Sequence.size();
            m_Sequence.resize(count);
            for (std::size_t i = from; i < count; ++i) m_Sequence[i] = static_cast<std::uint32_t>(i);
        }
        triangles = std::span<const std::uint32_t>(m_Sequence.data(), count);
    }
    // Indices past the vertices would read outside the buffers: such a mesh is not drawn.
    const auto past = [n](std::span<const std::uint32_t> list) {
        return std::any_of(list.begin(), list.end(), [n](std::uint32_t i) { return i >= n; });
    };
    if (past(triangles) || past(mesh.LineIndices) || past(mesh.PointIndices)) return false;

    GpuMesh& g = entry.Gl;
    std::size_t& bytes = entry.Bytes;
    g.Vertices = n;
    // An attribute needs one item per vertex; one of any other length is left out, and the mesh is
    // still drawn.
    const auto fits = [n]<class T>(const MeshArray<T>& a) { return a.size() == n; };
    g.Positions = StaticBuffer<glm::vec3>(GL_ARRAY_BUFFER, mesh.Positions, bytes);
    if (fits(mesh.Normals)) g.Normals = StaticBuffer<glm::vec3>(GL_ARRAY_BUFFER, mesh.Normals, bytes);
    if (fits(mesh.TexCoords)) g.TexCoords[0] = StaticBuffer<glm::vec2>(GL_ARRAY_BUFFER, mesh.TexCoords, bytes);
    if (fits(mesh.TexCoords1)) g.TexCoords[1] = StaticBuffer<glm::vec2>(GL_ARRAY_BUFFER, mesh.TexCoords1, bytes);
    if (fits(mesh.Tangents)) g.Tangents = StaticBuffer<glm::vec4>(GL_ARRAY_BUFFER, mesh.Tangents, bytes);
    if (fits(mesh.Colors)) g.Colors = StaticBuffer<glm::vec4>(GL_ARRAY_BUFFER, mesh.Colors, bytes);
    if (fits(mesh.Joints) && fits(mesh.Weights)) {
        g.Joints = StaticBuffer<glm::u16vec4>(GL_ARRAY_BUFFER, mesh.Joints, bytes);
        g.Weights = StaticBuffer<glm::vec4>(GL_ARRAY_BUFFER, mesh.Weights, bytes);
    }

    // One index buffer holds triangles, then lines, then points. With 36 triangle indices and 24
    // line indices, the points start at index 60, which is byte 240.
    std::vector<std::uint32_t> all;
    all.reserve(triangles.size() + mesh.LineIndices.size() + mesh.PointIndices.size());
    all.insert(all.end(), triangles.begin(), triangles.end());
    all.insert(all.end(), mesh.LineIndices.begin(), mesh.LineIndices.end());
    all.insert(all.end(), mesh.PointIndices.begin(), mesh.PointIndices.end());
    g.Triangles = triangles.size();
    g.ClosedConvex = EnclosesConvexSolid(mesh.Positions, triangles, g.Low, g.High);
    // The check for a normals buffer must come first: it proves there is one normal per vertex, so
    // the indices checked above stay within the array.
    g.FlatNormals =
        g.Normals != 0 && SharesNormals(mesh.Normals, triangles, 3) && SharesNormals(mesh.Normals, mesh.LineIndices, 2);
    g.Lines = mesh.LineIndices.size();
    g.Points = mesh.PointIndices.size();
    // Filled through the array target: the element target belongs to whichever vertex array is bound.
    g.Indices = StaticBuffer<std::uint32_t>(GL_ARRAY_BUFFER, all, bytes);

    // Targets that move no position count with zero displacements, so that a target keeps its
    // index; a morph too large for a buffer texture is drawn unmorphed.
    if (!mesh.Targets.empty()) {
        if (m_MaxTexels == 0) glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &m_MaxTexels);
        // Each vertex takes two texels per target, position then normal. With 100 vertices, target
        // 2 starts at texel 400, and its vertex 5 has its position at 410 and its normal at 411.
        const std::size_t texels = mesh.Targets.size() * n * 2;
        if (texels <= static_cast<std::size_t>(m_MaxTexels)) {
            std::vector<glm::vec4> deltas(texels, glm::vec4(0.0f));
            for (std::size_t t = 0; t < mesh.Targets.size(); ++t) {
                const Mesh::MorphTarget& target = mesh.Targets[t];
                glm::vec4* out = deltas.data() + t * n * 2;
                if (fits(target.Positions))
                    for (std::size_t v = 0; v < n; ++v) out[v * 2] = glm::vec4(target.Positions[v], 0.0f);
                if (fits(target.Normals))
                    for (std::size_t v = 0; v < n; ++v) out[v * 2 + 1] = glm::vec4(target.Normals[v], 0.0f);
            }
            g.Morphs = StaticBuffer<glm::vec4>(GL_TEXTURE_BUFFER, deltas, bytes);
            glGenTextures(1, &g.MorphTexture);
            glBindTexture(GL_TEXTURE_BUFFER, g.MorphTexture);
            glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, g.Morphs);
            glBindTexture(GL_TEXTURE_BUFFER, 0);
            glBindBuffer(GL_TEXTURE_BUFFER, 0);
            g.MorphTargets = mesh.Targets.size();
        }
    }
    return true;
}

// Prefers the mesh's own tangents, then those already made for this texture coordinate set; any
// set but 1 counts as 0. Returns 0 when normals or coordinates are lacking.
unsigned MeshBuffers::TangentsFor(const Mesh& mesh, GpuMesh& g, int set) {
    if (g.Tangents) return g.Tangents;
    set = set == 1 ? 1 : 0;
    if (g.MadeTangents[set]) return g.MadeTangents[set];
    if (!g.Normals || !g.TexCoords[set]) return 0;
    const std::span<const glm::vec2> uv = set ? std::span<const glm::vec2>(mesh.TexCoords1) : mesh.TexCoords;
    std::span<const std::uint32_t> triangles = mesh.Indices;
    // Upload has already grown the shared sequence to at least this length for a mesh without
    // indices.
    if (!ListsItsTriangles(mesh)) triangles = std::span<const std::uint32_t>(m_Sequence.data(), g.Triangles);
    const std::vector<glm::vec4> made = GenerateTangents(mesh.Positions, mesh.Normals, uv, triangles);
    auto it = m_Entries.find(&mesh);
    std::size_t bytes = 0;
    g.MadeTangents[set] = StaticBuffer<glm::vec4>(GL_ARRAY_BUFFER, std::span<const glm::vec4>(made), bytes);
    // The entry and the total must grow by the same amount, because Release takes the entry's
    // bytes off the total.
    if (it != m_Entries.end()) it->second.Bytes += bytes;
    m_Bytes += bytes;
    return g.MadeTangents[set];
}

void MeshBuffers::Release(Entry& entry) {
    GpuMesh& g = entry.Gl;
    const GLuint buffers[] = {g.Positions, g.Normals, g.TexCoords[0], g.TexCoords[1], g.Tangents,        g.Colors,
                              g.Joints,    g.Weights, g.Indices,      g.Morphs,       g.MadeTangents[0], g.MadeTangents[1]};
    for (GLuint b : buffers)
        if (b) glDeleteBuffers(1, &b);
    if (g.MorphTexture) glDeleteTextures(1, &g.MorphTexture);
    // Clearing the names keeps a second release from deleting them again, and drops made tangents
    // so that they are rebuilt from the new data.
    g = GpuMesh{};
    m_Bytes -= entry.Bytes;
    entry.Bytes = 0;
    entry.Drawable = false;
}

void MeshBuffers::FreeGone() {
    ++m_Frame;
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
        if (it->second.Source.expired()) {
            Release(it->second);
            it = m_Entries.erase(it);
        } else {
            ++it;
        }
    }
    if (m_Bytes <= m_Budget) return;
    std::vector<std::pair<std::uint64_t, const Mesh*>> byAge;
    byAge.reserve(m_Entries.size());
    // Sorted in a separate list, oldest first, since entries are erased along the way. A living
    // mesh evicted here is uploaded again at its next For.
    for (const auto& [key, entry] : m_Entries) byAge.emplace_back(entry.LastDrawn, key);
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [drawn, key] : byAge) {
        if (m_Bytes <= m_Budget) break;
        auto it = m_Entries.find(key);
        Release(it->second);
        m_Entries.erase(it);
    }
}

} // namespace Platform::Graphics
