#pragma once

// World-space collision shapes and the exact tests the colliders need: ray casts and overlaps.
// Pure geometry, no scene access.

#include "platform/input/ray.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace Platform {

struct OrientedBox {
    glm::vec3 Center{0.0f};
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 HalfExtents{0.5f}; // non-negative; a zero extent is a flat box
};

struct Sphere {
    glm::vec3 Center{0.0f};
    float Radius = 0.5f;
};

struct ShapeHit {
    float Distance = 0.0f;
    glm::vec3 Point{0.0f};
    glm::vec3 Normal{0.0f}; // outward, unit length
};

namespace Shapes {

// A ray that starts inside (or on the surface of) a shape does not hit it, as with the engines'
// physics queries: a camera standing in a trigger volume can still click what lies beyond.
std::optional<ShapeHit> Raycast(const Ray& ray, const OrientedBox& box, float maxDistance);
std::optional<ShapeHit> Raycast(const Ray& ray, const Sphere& sphere, float maxDistance);

// Shapes that touch count as overlapping.
bool Overlap(const OrientedBox& a, const OrientedBox& b);
bool Overlap(const Sphere& a, const Sphere& b);
bool Overlap(const Sphere& a, const OrientedBox& b);
inline bool Overlap(const OrientedBox& a, const Sphere& b) { return Overlap(b, a); }

} // namespace Shapes
} // namespace Platform
