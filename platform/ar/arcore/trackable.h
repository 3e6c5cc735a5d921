#pragma once

// Trackables of the ARCore-like service: detected planes, augmented images and feature points.
// A trackable is a small handle to state that the service refreshes every frame; copying one
// copies a reference count and never allocates, so per-frame lists refilled in place stay free of
// allocation once they have capacity. A handle stays valid after its session ends and then
// reports Stopped. Main thread only.

#include "platform/ar/arcore/arcore_types.h"
#include "platform/scene/ref.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform::ArCore {

class Anchor;

enum class TrackableKind { DetectedPlane, AugmentedImage, FeaturePoint };

// What a backend publishes about one trackable. Written by the backend, read through handles.
struct TrackableData {
    TrackableKind Kind = TrackableKind::DetectedPlane;
    TrackingState State = TrackingState::Stopped;
    ArCore::Pose Pose;
    std::uint64_t DetectedFrame = 0; // the service frame in which it was first reported
    // Planes.
    DetectedPlaneType PlaneType = DetectedPlaneType::HorizontalUpwardFacing;
    glm::vec2 Extent{0.0f};
    std::vector<glm::vec2> Polygon; // x/z in the plane's frame
    // Images.
    std::string Name;
    int DatabaseIndex = -1;
    AugmentedImageTrackingMethod Method = AugmentedImageTrackingMethod::NotTracking;
    // Feature points.
    bool HasNormal = false;
};

class Trackable {
public:
    Trackable() = default;
    explicit Trackable(std::shared_ptr<const TrackableData> data) : m_Data(std::move(data)) {}

    explicit operator bool() const { return m_Data != nullptr; }
    TrackableKind Kind() const { return m_Data ? m_Data->Kind : TrackableKind::FeaturePoint; }
    // An empty handle reports Stopped.
    TrackingState GetTrackingState() const { return m_Data ? m_Data->State : TrackingState::Stopped; }
    // The trackable's own pose (a plane's or image's centre, a point's position).
    ArCore::Pose GetPose() const { return m_Data ? m_Data->Pose : ArCore::Pose{}; }

    // Main thread. A new anchor object at `pose` in the active scene, which keeps that pose
    // relative to this trackable as the service refines the trackable. Empty when the handle is
    // empty or the trackable is stopped.
    Ref<Anchor> CreateAnchor(const ArCore::Pose& pose) const;

    bool IsDetectedPlane() const { return m_Data && m_Data->Kind == TrackableKind::DetectedPlane; }
    bool IsAugmentedImage() const { return m_Data && m_Data->Kind == TrackableKind::AugmentedImage; }
    bool IsFeaturePoint() const { return m_Data && m_Data->Kind == TrackableKind::FeaturePoint; }

    bool operator==(const Trackable& other) const { return m_Data == other.m_Data; }
    const std::shared_ptr<const TrackableData>& Data() const { return m_Data; }

protected:
    std::shared_ptr<const TrackableData> m_Data;
};

class DetectedPlane : public Trackable {
public:
    DetectedPlane() = default;
    // Empty unless `t` is a plane.
    explicit DetectedPlane(const Trackable& t) : Trackable(t.IsDetectedPlane() ? t.Data() : nullptr) {}

    ArCore::Pose CenterPose() const { return GetPose(); }
    float ExtentX() const { return m_Data ? m_Data->Extent.x : 0.0f; }
    float ExtentZ() const { return m_Data ? m_Data->Extent.y : 0.0f; }
    DetectedPlaneType PlaneType() const { return m_Data ? m_Data->PlaneType : DetectedPlaneType::HorizontalUpwardFacing; }
    // The boundary in world coordinates; `out` is cleared and refilled.
    void GetBoundaryPolygon(std::vector<glm::vec3>& out) const;
};

class AugmentedImage : public Trackable {
public:
    AugmentedImage() = default;
    explicit AugmentedImage(const Trackable& t) : Trackable(t.IsAugmentedImage() ? t.Data() : nullptr) {}

    int DatabaseIndex() const { return m_Data ? m_Data->DatabaseIndex : -1; }
    const std::string& Name() const;
    ArCore::Pose CenterPose() const { return GetPose(); }
    float ExtentX() const { return m_Data ? m_Data->Extent.x : 0.0f; }
    float ExtentZ() const { return m_Data ? m_Data->Extent.y : 0.0f; }
    AugmentedImageTrackingMethod TrackingMethod() const {
        return m_Data ? m_Data->Method : AugmentedImageTrackingMethod::NotTracking;
    }
};

class FeaturePoint : public Trackable {
public:
    FeaturePoint() = default;
    explicit FeaturePoint(const Trackable& t) : Trackable(t.IsFeaturePoint() ? t.Data() : nullptr) {}
    bool HasSurfaceNormal() const { return m_Data && m_Data->HasNormal; }
};

struct TrackableHit {
    ArCore::Pose Pose;                                 // up axis along the surface normal
    float Distance = 0.0f;                             // from the camera
    TrackableHitFlags Flags = TrackableHitFlags::None; // the one filter the hit satisfied
    ArCore::Trackable Trackable;
};

} // namespace Platform::ArCore
