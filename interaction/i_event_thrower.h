#pragma once

#include <string>

namespace Platform {
class SceneObject;
}

namespace Orvanto::XR::EventSystem {

// Anything that raises interaction events.
class IEventThrower {
public:
    virtual ~IEventThrower() = default;
    // The scene object that carries the thrower.
    virtual Platform::SceneObject& SceneObject() = 0;
    virtual const std::string& EventID() const = 0;
    // Main thread only.
    virtual void ThrowEvent(const std::string& eventID) = 0;
};

} // namespace Orvanto::XR::EventSystem
