#pragma once

#include <cstdint>

namespace Orvanto::XR::EventSystem {

// When a thrower throws by itself.
enum class XrEventTriggers : std::int32_t {
    ON_START = 0,         // once, before the component's first frame
    ON_UPDATE = 1,        // every frame
    ON_MOUSE_DOWN = 2,    // pointer pressed on the object's collider
    ON_MOUSE_UP = 3,      // pointer released on the object's collider
    ON_TRIGGER_ENTER = 4, // a collider with the wanted tag enters the object's trigger volume
    NONE = 5,             // only when someone calls ThrowEvent
};

} // namespace Orvanto::XR::EventSystem
