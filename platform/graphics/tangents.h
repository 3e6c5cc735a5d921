#pragma once

// Tangents for normal mapping where a mesh brings none: per vertex, from the triangles' texture
// coordinate directions, made orthogonal to the normal; w is the handedness of the bitangent
// (glTF's convention: bitangent = cross(normal, tangent.xyz) * w).

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace Platform::Graphics {

// One tangent per position; `indices` lists triangles (all of them valid). A vertex whose
// coordinates give no direction gets one perpendicular to its normal.
std::vector<glm::vec4> GenerateTangents(std::span<const glm::vec3> positions, std::span<const glm::vec3> normals,
                                        std::span<const glm::vec2> texCoords, std::span<const std::uint32_t> indices);

} // namespace Platform::Graphics
