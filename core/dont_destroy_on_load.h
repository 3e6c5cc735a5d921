#pragma once

#include "platform/scene/component.h"

namespace Orvanto::XR::EventSystem {

// Before its first frame, marks its object to survive later scene loads. Content packages may
// attach it to any object ("DontDestroyOnLoad"). Thread affinity: main thread only.
class DontDestroyOnLoad : public Platform::Component {
public:
    void Start() override;

    // Whether Start has marked the object. A scene load keeps the objects that carry a marked
    // DontDestroyOnLoad (IsMarked) and destroys the rest.
    bool Marked() const { return m_Marked; }
    static bool IsMarked(const Platform::SceneObject& object);

private:
    bool m_Marked = false;
};

} // namespace Orvanto::XR::EventSystem
