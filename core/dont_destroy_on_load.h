#pragma once

#include "platform/scene/component.h"

namespace Orvanto::XR::EventSystem {

// Before its first frame, marks its object's root to survive later scene loads
// (Platform::DontDestroyOnLoad): the load moves that root, with its children and components,
// into the new scene. Content packages may attach it to any object ("DontDestroyOnLoad").
// Removing a marker that has marked takes the mark off again unless another marked one remains
// in the same tree, so that Singleton::SetDontDestroy(false) really lets the object go.
// Thread affinity: main thread only.
class DontDestroyOnLoad : public Platform::Component {
public:
    void Start() override;
    void OnDestroy() override;

    // Whether Start has marked the object.
    bool Marked() const { return m_Marked; }
    static bool IsMarked(const Platform::SceneObject& object);

private:
    bool m_Marked = false;
};

} // namespace Orvanto::XR::EventSystem
