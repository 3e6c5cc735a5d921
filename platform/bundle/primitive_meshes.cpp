/*
 * Builds box, plane and sphere meshes as plain arrays of positions, normals and indices. The flat
 * shapes go through one quad helper that appends to the mesh, while the sphere lays out a grid of
 * vertices first and then joins neighbouring rows.
 */
#include "platform/bundle/primitive_meshes.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <initializer_list>

namespace Platform {

namespace {

// Four corners c -/+ u -/+ v, counter-clockwise seen from the side cross(u, v) points to.
void AddQuad(Geometry& g, glm::vec3 c, glm::vec3 u, glm::vec3 v, glm::vec3 normal) {
    // Taken before the pushes, so the indices of a second quad start at 4 and not at 0.
    const auto base = static_cast<std::uint32_t>(g.Positions.size());
    for (glm::vec3 p : {c - u - v, c + u - v, c + u + v, c - u + v}) {
        g.Positions.push_back(p);
        g.Normals.push_back(normal);
    }
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) g.Indices.push_back(base + i);
}

} // namespace

Geometry BoxGeometry(glm::vec3 size) {
    const glm::vec3 h = size * 0.5f;
    const glm::vec3 x(h.x, 0, 0), y(0, h.y, 0), z(0, 0, h.z);
    Geometry g;
    // Opposite faces swap u and v so that cross(u, v) stays on the normal: y cross z gives +x, z
    // cross y gives -x. Faces share no corners, as their normals differ, which makes 24 vertices.
    AddQuad(g, x, y, z, {1, 0, 0});
    AddQuad(g, -x, z, y, {-1, 0, 0});
    AddQuad(g, y, z, x, {0, 1, 0});
    AddQuad(g, -y, x, z, {0, -1, 0});
    AddQuad(g, z, x, y, {0, 0, 1});
    AddQuad(g, -z, y, x, {0, 0, -1});
    return g;
}

Geometry PlaneGeometry(float width, float depth) {
    Geometry g;
    AddQuad(g, glm::vec3(0.0f), glm::vec3(0, 0, depth * 0.5f), glm::vec3(width * 0.5f, 0, 0), {0, 1, 0});
    return g;
}

Geometry SphereGeometry(float radius, int segments, int rings) {
    Geometry g;
    const float pi = glm::pi<float>();
    for (int i = 0; i <= rings; ++i) {
        const float theta = pi * static_cast<float>(i) / static_cast<float>(rings);
        // The last column repeats the first one's place, so the index loop can use j + 1 without
        // wrapping around.
        for (int j = 0; j <= segments; ++j) {
            const float phi = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
            const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            g.Positions.push_back(n * radius);
            g.Normals.push_back(n);
        }
    }
    const auto row = static_cast<std::uint32_t>(segments + 1);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(rings); ++i) {
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) {
            // With 4 segments a row holds 5 vertices: i = 1, j = 2 gives a = 7 and b = 12, hence
            // triangles 7, 8, 12 and 8, 13, 12. In a pole row the skipped triangle would have two
            // corners at the same point.
            const std::uint32_t a = i * row + j, b = a + row;
            if (i != 0) g.Indices.insert(g.Indices.end(), {a, a + 1, b}); // not at the top pole
            if (i + 1 != static_cast<std::uint32_t>(rings))
                g.Indices.insert(g.Indices.end(), {a + 1, b + 1, b}); // nor the bottom
        }
    }
    return g;
}

} // namespace Platform
