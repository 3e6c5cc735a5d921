#pragma once

// An anchor: a scene object that the ARCore-like service keeps at a fixed pose relative to a
// trackable. Whatever is parented under it follows the trackable as the service refines the
// trackable's pose. Main thread only.

#include "platform/ar/arcore/trackable.h"
#include "platform/scene/component.h"

namespace Platform {
class Scene;
}

namespace Platform::ArCore {

class Anchor : public Component {
public:
    // A new root object "Anchor" in `scene` at `pose`, attached to `trackable`. Empty when the
    // trackable handle is empty or stopped.
    static Ref<Anchor> Create(Scene& scene, const Trackable& trackable, const ArCore::Pose& pose);

    const ArCore::Trackable& GetTrackable() const { return m_Trackable; }
    TrackingState GetTrackingState() const { return m_Trackable.GetTrackingState(); }

    // Moves the object to the trackable's current pose followed by the anchor's offset. A stopped
    // trackable leaves the anchor where it last was. Runs every frame.
    void Follow();
    void Update() override { Follow(); }

private:
    ArCore::Trackable m_Trackable;
    ArCore::Pose m_Offset; // the anchor's pose in the trackable's frame
};

} // namespace Platform::ArCore
