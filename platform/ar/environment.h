#pragma once

// The AR environment description: what the simulated AR services "see". One JSON file gives the
// camera's path, the session's status over time, the planes, feature points and reference images
// of a room, and its light. Times are in seconds. The camera path runs on environment time (from
// when the environment was installed); everything the session detects (status, planes, points,
// images) runs on session time, which restarts whenever a session is started or reset, so a new
// session initialises and detects the room again. For users: docs/environments.md.
//
// Schema (every key not listed is an error, except keys beginning with "_", kept for comments):
//   "camera": [ keyframe, ... ]  (ascending "time"; at least one)
//       keyframe: {"time": s, "position": [x,y,z],
//                  "lookAt": [x,y,z] | "rotation": [ex,ey,ez] (Euler degrees),   (one of them)
//                  "fieldOfView": vertical degrees (0 < fov < 180; default: previous key, or 60)}
//       Positions and fields of view are interpolated linearly, orientations by slerp.
//   "session": {"arcoreStatus": [ {"time": s, "status": name | code} ],
//               "arkitTrackingState": [ {"time": s, "state": name | code} ]}
//       ARCore-like status names: none 0, initializing 1, tracking 100, lostTracking 101,
//       notTracking 102, fatalError 200, apkNotAvailable 201, permissionNotGranted 202,
//       configurationNotSupported 203; any code 200-299 is accepted as an error.
//       ARKit-like camera tracking states: notAvailable 0, limited 1, normal 2.
//       Before the first entry the status is none / notAvailable. When only one of the two is
//       given the other follows it (tracking ~ normal, lost or not tracking ~ limited, anything
//       else ~ not available; not available ~ initializing, limited or normal ~ tracking); when
//       neither is given the session tracks from time 0.
//   "planes": [ {"id": text (unique), "type": "horizontalUpward" | "horizontalDownward" | "vertical",
//                "pose": pose, "polygon": [[x,z], ...] (>= 3 points, in the plane's own x/z),
//                "extent": [x,z] (optional; default: the polygon's bounds about the centre),
//                "appear": s (default 0),
//                "tracking": [ {"time": s, "state": "tracking" | "paused" | "stopped"} ]
//                            (default: tracking from "appear"),
//                "refinements": [ {"time": s, "pose": pose} ] (the pose from that time on)} ]
//       pose: {"position": [x,y,z], "rotation": [ex,ey,ez] (optional)}; a plane's normal is its
//       pose's up axis.
//   "featurePoints": [ {"position": [x,y,z], "normal": [x,y,z] (optional), "appear": s} ]
//   "featurePointHitRadius": metres a ray may pass from a point and still hit it (default 0.05)
//   "images": [ {"name": text (unique), "pose": pose (the image lies in its pose's x/z plane),
//                "size": [width, height] metres, "added": s (default 0), "removed": s (optional),
//                "updated": [s, ...] (ascending), "updateEveryFrame": bool (default false),
//                "tracking": [ {"time": s, "state": ..., "method": "notTracking" |
//                               "fullTracking" | "lastKnownPose"} ]
//                            (default: tracking with full tracking from "added")} ]
//   "lightIntensity": number | [ {"time": s, "intensity": number} ]  (1 is neutral; default 1)
//   "lightColor": [r,g,b] (0 to 1) the colour the light estimate reports (default white)
//   "lightDirection": [x,y,z] towards the room's main light (default: none; the viewer's own)
//   "contactShadow": bool, whether placed content casts a contact shadow (default true)
//   "surroundings": what the camera sees of the room, for pictures only (tracking ignores it):
//       {"background": [r,g,b] (what lies beyond the shapes; default a dim grey),
//        "shapes": [ {"name": text, "shape": "box" | "quad", "pose": pose,
//                     "size": [x,y,z] (box) | [x,z] (quad, lying in its pose's x/z plane),
//                     "color": [r,g,b] | [r,g,b,a] (0 to 1)} ]}
//   An image may name "picture": a PNG or plain-text PPM file (relative to the description's
//   folder) shown where the image lies; the file is read only when pictures are drawn.

#include "platform/ar/pose.h"
#include "platform/ar/timeline.h"
#include "platform/json/json_error.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Ar {

// A malformed description: the message names the file and the field (Pointer(), a JSON pointer).
using EnvironmentError = Platform::Json::Error;

enum class PlaneType { HorizontalUpward, HorizontalDownward, Vertical };
enum class TrackState { Tracking, Paused, Stopped };
enum class ImageMethod { NotTracking, FullTracking, LastKnownPose };

struct CameraKeyframe {
    double Time = 0.0;
    glm::vec3 Position{0.0f};
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f}; // resolved from "lookAt" when given
    float FieldOfView = 60.0f;
};

struct PlaneDesc {
    std::string Id;
    PlaneType Type = PlaneType::HorizontalUpward;
    Ar::Pose Pose;
    std::vector<glm::vec2> Polygon; // x/z in the plane's frame
    glm::vec2 Extent{0.0f};         // full sizes along the plane's x and z, centred on the pose
    double AppearTime = 0.0;
    Timeline<TrackState> Tracking{TrackState::Tracking};
    std::vector<Timed<Ar::Pose>> Refinements;

    // The pose in force at `sessionTime`.
    const Ar::Pose& PoseAt(double sessionTime) const;
};

struct FeaturePointDesc {
    glm::vec3 Position{0.0f};
    std::optional<glm::vec3> Normal; // unit length when present
    double AppearTime = 0.0;
};

struct ImageTracking {
    TrackState State = TrackState::Tracking;
    ImageMethod Method = ImageMethod::FullTracking;
};

struct ImageDesc {
    std::string Name;
    Ar::Pose Pose;
    glm::vec2 Size{0.0f};
    double AddedTime = 0.0;
    std::optional<double> RemovedTime;
    std::vector<double> UpdateTimes;
    bool UpdateEveryFrame = false;
    Timeline<ImageTracking> Tracking;
    // The picture file, resolved against the description's folder; empty: none.
    std::string Picture;

    bool PresentAt(double sessionTime) const { return sessionTime >= AddedTime && !(RemovedTime && sessionTime >= *RemovedTime); }
};

enum class ShapeKind { Box, Quad };

struct SurroundingShape {
    std::string Name;
    ShapeKind Kind = ShapeKind::Box;
    Ar::Pose Pose;
    glm::vec3 Size{1.0f}; // a quad's sizes are x and z
    glm::vec4 Color{0.5f, 0.5f, 0.5f, 1.0f};
};

struct Surroundings {
    glm::vec3 Background{0.18f, 0.18f, 0.2f};
    std::vector<SurroundingShape> Shapes;
};

struct Environment {
    std::string Source; // file name, for messages
    std::vector<CameraKeyframe> Camera;
    Timeline<int> ArCoreStatus{0};
    Timeline<int> ArKitTrackingState{0};
    std::vector<PlaneDesc> Planes;
    std::vector<FeaturePointDesc> FeaturePoints;
    float FeaturePointHitRadius = 0.05f;
    std::vector<ImageDesc> Images;
    Timeline<float> LightIntensity{1.0f};
    glm::vec3 LightColor{1.0f};
    std::optional<glm::vec3> LightDirection; // unit length
    bool ContactShadow = true;
    std::optional<Ar::Surroundings> Surroundings;
};

// Reads a description; `source` names it in errors. Throws EnvironmentError. Any thread.
Environment ParseEnvironment(const nlohmann::json& json, std::string_view source);
Environment ParseEnvironmentText(std::string_view text, std::string_view source);
// Reads a file; a missing or unreadable file is an EnvironmentError with an empty pointer.
Environment LoadEnvironment(const std::filesystem::path& file);

} // namespace Platform::Ar
