/*
 * Sums each triangle's texture directions into its three vertices, then makes every sum a unit
 * tangent perpendicular to the normal, with a handedness sign in w.
 */
#include "platform/graphics/tangents.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace Platform::Graphics {

std::vector<glm::vec4> GenerateTangents(std::span<const glm::vec3> positions, std::span<const glm::vec3> normals,
                                        std::span<const glm::vec2> texCoords, std::span<const std::uint32_t> indices) {
    std::vector<glm::vec3> tangent(positions.size(), glm::vec3(0.0f)), bitangent(positions.size(), glm::vec3(0.0f));
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        const glm::vec3 e1 = positions[b] - positions[a], e2 = positions[c] - positions[a];
        const glm::vec2 d1 = texCoords[b] - texCoords[a], d2 = texCoords[c] - texCoords[a];
        const float det = d1.x * d2.y - d2.x * d1.y;
        // A triangle with no area in texture space would divide by almost zero, so it adds nothing
        // to its vertices.
        if (std::abs(det) < 1e-12f) continue;
        const float r = 1.0f / det;
        // Texture coordinates go down the image as v grows, as glTF's do.
        const glm::vec3 t = (e1 * d2.y - e2 * d1.y) * r;
        const glm::vec3 s = (e2 * d1.x - e1 * d2.x) * r;
        for (std::uint32_t v : {a, b, c}) {
            tangent[v] += t;
            bitangent[v] += s;
        }
    }
    std::vector<glm::vec4> out(positions.size());
    for (std::size_t v = 0; v < positions.size(); ++v) {
        const glm::vec3 n = normals.empty() ? glm::vec3(0, 1, 0) : normals[v];
        glm::vec3 t = tangent[v] - n * glm::dot(n, tangent[v]);
        // Nothing usable remains when no triangle contributed, contributions cancelled or the sum
        // ran along the normal. The axis less parallel to n keeps the cross product from
        // vanishing: n = (0, 1, 0) gives (1, 0, 0).
        if (glm::dot(t, t) < 1e-20f) {
            t = std::abs(n.x) < 0.9f ? glm::cross(n, glm::vec3(1, 0, 0)) : glm::cross(n, glm::vec3(0, 1, 0));
            t = glm::cross(t, n);
        }
        t = glm::normalize(t);
        // Mirrored texture coordinates turn the summed bitangent against cross(n, t), giving -1; a
        // zero sum gives +1.
        const float w = glm::dot(glm::cross(n, t), bitangent[v]) < 0.0f ? -1.0f : 1.0f;
        out[v] = glm::vec4(t, w);
    }
    return out;
}

} // namespace Platform::Graphics
