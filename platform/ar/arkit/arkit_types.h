#pragma once

// Values and records of the ARKit-like AR framework. The numbers are the framework's published
// values. Transforms are 4x4 matrices in the framework's coordinates, which are right-handed:
// the scene's z axis reversed. MatrixOps converts them to scene positions and rotations.

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace Platform::ArKit {

enum class TrackingState : int { NotAvailable = 0, Limited = 1, Normal = 2 };

enum class HitTestResultType : long long {
    FeaturePoint = 1,
    EstimatedHorizontalPlane = 2,
    EstimatedVerticalPlane = 4,
    ExistingPlane = 8,
    ExistingPlaneUsingExtent = 16,
    ExistingPlaneUsingGeometry = 32,
};

enum class RunOptions : int { None = 0, ResetTracking = 1, RemoveExistingAnchors = 2 };
constexpr RunOptions operator|(RunOptions a, RunOptions b) {
    return static_cast<RunOptions>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr bool HasOption(RunOptions set, RunOptions option) { return (static_cast<int>(set) & static_cast<int>(option)) != 0; }

enum class WorldAlignment : int { Gravity = 0, GravityAndHeading = 1, Camera = 2 };
enum class PlaneDetection : int { None = 0, Horizontal = 1, Vertical = 2, HorizontalAndVertical = 3 };
enum class EnvironmentTexturing : int { None = 0, Manual = 1, Automatic = 2 };
enum class PlaneAnchorAlignment : int { Horizontal = 0, Vertical = 1 };

// 0 to 1 across the camera's view, from the bottom-left corner, y up.
struct ViewportPoint {
    double x = 0.0;
    double y = 0.0;
};

struct WorldTrackingConfiguration {
    WorldAlignment Alignment = WorldAlignment::Gravity;
    ArKit::PlaneDetection PlaneDetection = ArKit::PlaneDetection::Horizontal;
    bool GetPointCloudData = true;
    bool EnableLightEstimation = true;
    bool EnableAutoFocus = true;
    ArKit::EnvironmentTexturing EnvironmentTexturing = ArKit::EnvironmentTexturing::None;
    int MaximumNumberOfTrackedImages = 0;
    std::string ReferenceImagesGroupName;
    // The names of the group's images; only these are detected.
    std::vector<std::string> ReferenceImages;
};

// The camera record of a frame notification.
struct Camera {
    ArKit::TrackingState TrackingState = ArKit::TrackingState::NotAvailable;
    glm::mat4 WorldTransform{1.0f};
    float FieldOfView = 60.0f;                          // vertical, degrees
    float AmbientIntensity = 0.0f;                      // lumens (1000 neutral); 0 without light estimation
    const std::vector<glm::vec3>* PointCloud = nullptr; // this frame's points; valid during the call
};

struct HitTestResult {
    HitTestResultType Type = HitTestResultType::FeaturePoint;
    double Distance = 0.0;
    glm::mat4 WorldTransform{1.0f};
    std::string AnchorIdentifier; // the plane anchor hit, for the existing-plane types
};

struct ImageAnchor {
    std::string Identifier;
    std::string ReferenceImageName;
    glm::mat4 Transform{1.0f};
    bool IsTracked = false;
    glm::vec2 PhysicalSize{0.0f};
};

struct PlaneAnchor {
    std::string Identifier;
    glm::mat4 Transform{1.0f};
    glm::vec3 Center{0.0f};
    glm::vec3 Extent{0.0f}; // x and z sizes, y 0
    PlaneAnchorAlignment Alignment = PlaneAnchorAlignment::Horizontal;
    std::vector<glm::vec3> BoundaryVertices; // in the anchor's frame (framework coordinates)
};

// Conversions between framework transforms and scene positions and rotations.
struct MatrixOps {
    static glm::vec3 GetPosition(const glm::mat4& frameworkTransform);
    static glm::quat GetRotation(const glm::mat4& frameworkTransform);
    static glm::mat4 FromScene(const glm::vec3& position, const glm::quat& rotation);
};

} // namespace Platform::ArKit
