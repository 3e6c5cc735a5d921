#pragma once

// The primitive meshes a package description can name: triangle lists with one normal per
// vertex, counter-clockwise seen from outside, centred on the origin. Any thread; pure.

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace Platform {

struct Geometry {
    std::vector<glm::vec3> Positions;
    std::vector<glm::vec3> Normals;
    std::vector<std::uint32_t> Indices;
};

// A box of `size` (x, y, z).
Geometry BoxGeometry(glm::vec3 size);
// A plane in x-z of `width` (x) by `depth` (z), normal +y.
Geometry PlaneGeometry(float width, float depth);
// A UV sphere; `segments` around y, `rings` from pole to pole.
Geometry SphereGeometry(float radius, int segments, int rings);

} // namespace Platform
