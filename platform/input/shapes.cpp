/*
 * Ray casts and overlap tests for oriented boxes and spheres. Tests of a box against a ray or a
 * sphere move the other shape into the box's frame, where the box is axis-aligned; sphere tests
 * work on squared distances. Rotations are normalized on use, so a quaternion that has drifted
 * from unit length does not distort the result. The ray casts rely on the unit direction kept by
 * Ray, which makes the ray parameter a distance.
 */
#include "platform/input/shapes.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Platform::Shapes {

namespace {
constexpr float k_ParallelEpsilon = 1e-6f;
}

// Slab test: the ray is clipped against three pairs of faces and hits if its last entry comes no
// later than its first exit. For half extents of 1 at the origin and a ray from (-5, 0, 0) along
// +x, the x slab gives 4 and 6, so the distance is 4 and the normal (-1, 0, 0).
std::optional<ShapeHit> Raycast(const Ray& ray, const OrientedBox& box, float maxDistance) {
    // The conjugate is the inverse only for a unit quaternion, hence the normalize.
    const glm::quat toLocal = glm::conjugate(glm::normalize(box.Rotation));
    const glm::vec3 o = toLocal * (ray.Origin() - box.Center);
    const glm::vec3 d = toLocal * ray.Direction();
    const glm::vec3& h = box.HalfExtents;

    if (std::abs(o.x) <= h.x && std::abs(o.y) <= h.y && std::abs(o.z) <= h.z) return std::nullopt;

    float tEnter = -std::numeric_limits<float>::infinity();
    float tExit = std::numeric_limits<float>::infinity();
    int enterAxis = -1;
    float enterSign = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // Dividing by a component this small would give huge values or NaN. A parallel ray can
        // only hit if it already runs between the two faces.
        if (std::abs(d[i]) < k_ParallelEpsilon) {
            if (std::abs(o[i]) > h[i]) return std::nullopt;
            continue;
        }
        float t1 = (-h[i] - o[i]) / d[i];
        float t2 = (h[i] - o[i]) / d[i];
        // Entering through the face the ray runs towards: the -h face when d > 0.
        const float sign = d[i] > 0.0f ? -1.0f : 1.0f;
        if (t1 > t2) std::swap(t1, t2);
        // The strict comparison lets the earlier axis supply the normal when the ray enters
        // exactly at an edge.
        if (t1 > tEnter) {
            tEnter = t1;
            enterAxis = i;
            enterSign = sign;
        }
        tExit = std::min(tExit, t2);
    }
    // A negative entry means the box lies behind the origin, since starts inside it have already
    // returned.
    if (enterAxis < 0 || tEnter > tExit || tEnter < 0.0f || tEnter > maxDistance) return std::nullopt;

    glm::vec3 localNormal(0.0f);
    localNormal[enterAxis] = enterSign;
    ShapeHit hit;
    hit.Distance = tEnter;
    hit.Point = ray.GetPoint(tEnter);
    hit.Normal = glm::normalize(box.Rotation) * localNormal;
    return hit;
}

// Solves t*t + 2*b*t + c = 0, whose leading factor is 1 because the direction has unit length.
// From (-5, 0, 0) along +x at radius 1 around the origin: c = 24, b = -5, discriminant 1, t = 4.
std::optional<ShapeHit> Raycast(const Ray& ray, const Sphere& sphere, float maxDistance) {
    const glm::vec3 oc = ray.Origin() - sphere.Center;
    const float c = glm::dot(oc, oc) - sphere.Radius * sphere.Radius;
    if (c <= 0.0f) return std::nullopt;
    const float b = glm::dot(oc, ray.Direction());
    const float discriminant = b * b - c;
    if (discriminant < 0.0f) return std::nullopt;
    // The smaller root is the entry point. With the origin outside, both roots share a sign, so a
    // negative one means the sphere is behind.
    const float t = -b - std::sqrt(discriminant);
    if (t < 0.0f || t > maxDistance) return std::nullopt;
    ShapeHit hit;
    hit.Distance = t;
    hit.Point = ray.GetPoint(t);
    const glm::vec3 n = hit.Point - sphere.Center;
    const float length = glm::length(n);
    // With radius 0 the hit point can equal the center, which leaves no direction to normalize.
    hit.Normal = length > 0.0f ? n / length : -ray.Direction();
    return hit;
}

bool Overlap(const OrientedBox& a, const OrientedBox& b) {
    // Separating axis test over the 15 candidate axes (3 + 3 face normals, 9 edge crossings).
    const glm::mat3 A = glm::mat3_cast(glm::normalize(a.Rotation));
    const glm::mat3 B = glm::mat3_cast(glm::normalize(b.Rotation));
    const glm::vec3& ha = a.HalfExtents;
    const glm::vec3& hb = b.HalfExtents;

    float R[3][3];
    float AbsR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The cosine between axis i of A and axis j of B; with these, all the tests below run
            // in A's frame without touching corners.
            R[i][j] = glm::dot(A[i], B[j]);
            // The epsilon keeps near-parallel edges, whose cross product is almost zero, from
            // reporting a false separation.
            AbsR[i][j] = std::abs(R[i][j]) + k_ParallelEpsilon;
        }
    const glm::vec3 d = b.Center - a.Center;
    const float t[3] = {glm::dot(d, A[0]), glm::dot(d, A[1]), glm::dot(d, A[2])};

    for (int i = 0; i < 3; ++i) {
        // Half the length of B's shadow on axis i of A. For half extents of 1 and a turn of 45
        // degrees about z, the shadow on x is about 1.414, so the boxes separate there beyond
        // 2.414.
        const float rb = hb[0] * AbsR[i][0] + hb[1] * AbsR[i][1] + hb[2] * AbsR[i][2];
        if (std::abs(t[i]) > ha[i] + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ha[0] * AbsR[0][j] + ha[1] * AbsR[1][j] + ha[2] * AbsR[2][j];
        const float tj = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
        if (std::abs(tj) > ra + hb[j]) return false;
    }
    // The axes are cross products of A's axis i and B's axis j. They are left unnormalized, since
    // both sides of the comparison scale by the same length.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float ra = ha[i1] * AbsR[i2][j] + ha[i2] * AbsR[i1][j];
            const float rb = hb[j1] * AbsR[i][j2] + hb[j2] * AbsR[i][j1];
            const float tij = t[i2] * R[i1][j] - t[i1] * R[i2][j];
            if (std::abs(tij) > ra + rb) return false;
        }
    }
    return true;
}

bool Overlap(const Sphere& a, const Sphere& b) {
    const glm::vec3 d = a.Center - b.Center;
    const float r = a.Radius + b.Radius;
    return glm::dot(d, d) <= r * r;
}

bool Overlap(const Sphere& a, const OrientedBox& b) {
    const glm::vec3 p = glm::conjugate(glm::normalize(b.Rotation)) * (a.Center - b.Center);
    // The point of the box nearest to the sphere's center. A center inside the box clamps to
    // itself, giving distance 0 and so an overlap.
    const glm::vec3 closest = glm::clamp(p, -b.HalfExtents, b.HalfExtents);
    const glm::vec3 d = p - closest;
    return glm::dot(d, d) <= a.Radius * a.Radius;
}

} // namespace Platform::Shapes
