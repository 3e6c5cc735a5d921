#pragma once

// The scenario steps for editing gestures: "pinch" (two fingers as a user moves them) and
// "expectTransform" (where an object stands). The simulator host calls these from its step loop.
// Main thread only.

#include "app/simulator/scenario.h"

#include <glm/vec2.hpp>

#include <functional>
#include <optional>
#include <string>

namespace Platform {
class SceneObject;
}

namespace OrvantoApp {

// Plays the pinch of `step` about `centre` (screen pixels). `frame` runs one frame and returns
// false once the viewer has quit, which ends the pinch there. Returns what went wrong (a finger
// that would be off the screen, a finger already down), or nothing.
std::optional<std::string> RunPinch(const Steps::Pinch& step, glm::vec2 centre, float frameSeconds,
                                    const std::function<bool()>& frame);

// The first value of `object` that differs from what `want` says by more than its tolerance,
// described with the value found; nothing when all agree.
std::optional<std::string> CheckTransform(const Steps::ExpectTransform& want, const Platform::SceneObject& object);

} // namespace OrvantoApp
