#pragma once

// Values of the ARCore-like AR service. The numbers are the service's published values and are
// what the tracker controller compares against.

#include "platform/ar/pose.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::ArCore {

using Pose = Ar::Pose;

enum class SessionStatus : int {
    None = 0,
    Initializing = 1,
    Tracking = 100,
    LostTracking = 101,
    NotTracking = 102,
    FatalError = 200,
    ErrorApkNotAvailable = 201,
    ErrorPermissionNotGranted = 202,
    ErrorSessionConfigurationNotSupported = 203,
};

// Error statuses are the range 200 to 299, including codes without a name here.
constexpr bool IsError(SessionStatus status) { return static_cast<int>(status) >= 200 && static_cast<int>(status) <= 299; }

enum class TrackingState : int { Tracking = 0, Paused = 1, Stopped = 2 };

enum class AugmentedImageTrackingMethod : int { NotTracking = 0, FullTracking = 1, LastKnownPose = 2 };

enum class TrackableQueryFilter : int { All = 0, New = 1 };

enum class TrackableHitFlags : int {
    None = 0,
    PlaneWithinPolygon = 1,
    PlaneWithinBounds = 2,
    PlaneWithinInfinity = 4,
    FeaturePoint = 8,
    FeaturePointWithSurfaceNormal = 16,
};
constexpr TrackableHitFlags operator|(TrackableHitFlags a, TrackableHitFlags b) {
    return static_cast<TrackableHitFlags>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr TrackableHitFlags operator&(TrackableHitFlags a, TrackableHitFlags b) {
    return static_cast<TrackableHitFlags>(static_cast<int>(a) & static_cast<int>(b));
}

enum class LightEstimationMode : int { Disabled = 0, AmbientIntensity = 1 };

enum class PlaneFindingMode : int { Disabled = 0, HorizontalAndVertical = 1, Horizontal = 2, Vertical = 3 };

enum class DetectedPlaneType : int { HorizontalUpwardFacing = 0, HorizontalDownwardFacing = 1, Vertical = 2 };

enum class LightEstimateState : int { NotValid = 0, Valid = 1 };

struct LightEstimate {
    LightEstimateState State = LightEstimateState::NotValid;
    float PixelIntensity = 0.0f; // average brightness, 1 neutral
};

struct AugmentedImageDatabaseEntry {
    std::string Name;
    float Width = 0.0f; // metres; 0 means unknown (the service measures it)
};

// The reference images a session looks for; only images named here are ever detected.
struct AugmentedImageDatabase {
    std::vector<AugmentedImageDatabaseEntry> Entries;

    int IndexOf(std::string_view name) const {
        for (std::size_t i = 0; i < Entries.size(); ++i) {
            if (Entries[i].Name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

// The session configuration. Shared: the session component and whoever changes it hold the same
// object; the change takes effect when the configuration is given back to the component.
struct SessionConfig {
    LightEstimationMode LightEstimation = LightEstimationMode::AmbientIntensity;
    PlaneFindingMode PlaneFinding = PlaneFindingMode::HorizontalAndVertical;
    bool MatchCameraFramerate = true;
    std::shared_ptr<AugmentedImageDatabase> ImageDatabase; // may be null: no images
};

} // namespace Platform::ArCore
