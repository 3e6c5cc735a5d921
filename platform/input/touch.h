#pragma once

#include <glm/vec2.hpp>

namespace Platform {

enum class TouchPhase {
    Began,      // the finger touched down in this frame
    Moved,      // it moved since the previous frame
    Stationary, // it is held without moving
    Ended,      // it was lifted in this frame
    Canceled,   // the system took the touch away (a call, a gesture of the OS)
};

const char* ToString(TouchPhase phase);

// One screen touch in one frame. Positions are pixels from the bottom-left corner, y upward.
struct Touch {
    int FingerId = 0;
    glm::vec2 Position{0.0f};
    glm::vec2 DeltaPosition{0.0f}; // movement since the previous frame; zero when it began
    TouchPhase Phase = TouchPhase::Began;

    bool operator==(const Touch&) const = default;
};

} // namespace Platform
