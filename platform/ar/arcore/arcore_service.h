#pragma once

// The ARCore-like AR service as the viewer sees it: an interface that a device backend
// implements, the one installed backend (Service::Current), and the static entry points in the
// shape the tracker controller calls them (Session::Status, Session::GetTrackables,
// Frame::Raycast). With no backend installed the session reports None, queries give empty lists
// and hit tests hit nothing. Main thread only.

#include "platform/ar/arcore/trackable.h"

#include <glm/vec4.hpp>

#include <memory>
#include <vector>

namespace Platform::ArCore {

class Service {
public:
    virtual ~Service() = default;

    // The installed backend, or null. Installing does not take ownership.
    static Service* Current();
    static void SetCurrent(Service* service);

    // Brings the service's frame up to the current time; every query below does this first.
    virtual void Update() = 0;

    virtual SessionStatus Status() = 0;
    // Clears `out` and fills it with the session's trackables of that kind, in detection order
    // (New: only those first reported in the current service frame, which a caller that does not
    // query in that very frame never sees; starting a session makes a frame of its own. Code that
    // must see every trackable once compares All with what it already knows). No allocation once
    // `out` has room.
    virtual void GetTrackables(std::vector<DetectedPlane>& out, TrackableQueryFilter filter) = 0;
    virtual void GetTrackables(std::vector<AugmentedImage>& out, TrackableQueryFilter filter) = 0;
    // Hit test at a screen point in pixels (from the bottom-left corner). Raycast gives the
    // nearest hit; RaycastAll clears `out` and fills it nearest first.
    virtual bool Raycast(float x, float y, TrackableHitFlags filter, TrackableHit& hit) = 0;
    virtual void RaycastAll(float x, float y, TrackableHitFlags filter, std::vector<TrackableHit>& out) = 0;
    virtual ArCore::Pose CameraPose() = 0;
    virtual LightEstimate GetLightEstimate() = 0;
    // The feature points seen in this frame: position and confidence (0 to 1).
    virtual void GetPointCloud(std::vector<glm::vec4>& out) = 0;

    // Used by the session component. Starting a session forgets the previous one's trackables
    // (their handles report Stopped); a null configuration means the defaults.
    virtual void StartSession(std::shared_ptr<SessionConfig> config) = 0;
    virtual void SetConfiguration(std::shared_ptr<SessionConfig> config) = 0;
    virtual void StopSession() = 0;
};

class Session {
public:
    static SessionStatus Status();
    static void GetTrackables(std::vector<DetectedPlane>& out, TrackableQueryFilter filter = TrackableQueryFilter::All);
    static void GetTrackables(std::vector<AugmentedImage>& out, TrackableQueryFilter filter = TrackableQueryFilter::All);
};

class Frame {
public:
    static bool Raycast(float x, float y, TrackableHitFlags filter, TrackableHit& hit);
    static void RaycastAll(float x, float y, TrackableHitFlags filter, std::vector<TrackableHit>& out);
    static ArCore::Pose CameraPose();
    static ArCore::LightEstimate LightEstimate();
    static void GetPointCloud(std::vector<glm::vec4>& out);
};

} // namespace Platform::ArCore
