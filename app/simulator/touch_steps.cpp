/*
 * Plays a two-finger pinch and compares an object's transform with expected values. Both report a
 * failure as text and return nothing otherwise. RunPinch sets the touches itself but leaves the
 * frames to its callback, whose false result ends the pinch early without a failure.
 * CheckTransform stops at the first value outside the tolerance.
 */
#include "app/simulator/touch_steps.h"

#include "platform/app/screen.h"
#include "platform/input/input.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"

#include <fmt/format.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace OrvantoApp {
namespace {

// Adding 0 turns -0 into 0, so that a found value does not print as "-0".
std::string Vec(const glm::vec3& v) { return fmt::format("({:.4g}, {:.4g}, {:.4g})", v.x + 0.0f, v.y + 0.0f, v.z + 0.0f); }

// Degrees between two rotations, in double so that small angles are not lost to acos near 1.
double DegreesApart(const glm::quat& a, const glm::quat& b) {
    const glm::dquat d = glm::inverse(glm::dquat(a)) * glm::dquat(b);
    // The vector part has the length of the sine of half the angle and w is its cosine. For 90
    // degrees both are about 0.707, atan2 gives 45 and doubling gives 90. The absolute value makes
    // q and -q, which are the same rotation, come out as 0 apart.
    return glm::degrees(2.0 * std::atan2(glm::length(glm::dvec3(d.x, d.y, d.z)), std::abs(d.w)));
}

} // namespace

std::optional<std::string> RunPinch(const Steps::Pinch& step, glm::vec2 centre, float frameSeconds,
                                    const std::function<bool()>& frame) {
    const glm::vec2 screen(static_cast<float>(Platform::Screen::Width()), static_cast<float>(Platform::Screen::Height()));
    // Centre x 500 and distance 200 put the fingers at x 400 and 600. Their y is the centre's, so
    // only x is checked below.
    auto finger = [&](float distance, float side) { return centre + glm::vec2(side * distance / 2.0f, 0.0f); };
    // Checking both ends is enough, as the moves stay between them; doing it first means a refusal
    // leaves no finger down.
    for (float distance : {step.FromDistance, step.ToDistance}) {
        for (float side : {-1.0f, 1.0f}) {
            const glm::vec2 at = finger(distance, side);
            if (!(at.x >= 0.0f && at.x <= screen.x))
                return fmt::format(
                    "a finger {:.0f} pixels apart from the other about ({:.1f}, {:.1f}) is off the screen at x {:.1f}", distance,
                    centre.x, centre.y, at.x);
        }
    }
    if (!Platform::Input::TouchDown(0, finger(step.FromDistance, -1.0f))) return std::string("finger 0 is already down");
    if (!Platform::Input::TouchDown(1, finger(step.FromDistance, 1.0f))) {
        // Takes finger 0 back, so that a failed start does not leave it pressed.
        Platform::Input::TouchCancel(0);
        return std::string("finger 1 is already down");
    }
    if (!frame()) return std::nullopt;
    const int moves = std::max(1, static_cast<int>(std::lround(step.Seconds / frameSeconds)));
    for (int i = 1; i <= moves; ++i) {
        // From 200 to 100 pixels in four moves gives 175, 150, 125 and 100.
        const float distance =
            step.FromDistance + (step.ToDistance - step.FromDistance) * (static_cast<float>(i) / static_cast<float>(moves));
        Platform::Input::TouchMove(0, finger(distance, -1.0f));
        Platform::Input::TouchMove(1, finger(distance, 1.0f));
        if (!frame()) return std::nullopt;
    }
    Platform::Input::TouchUp(0);
    Platform::Input::TouchUp(1);
    frame();
    return std::nullopt;
}

std::optional<std::string> CheckTransform(const Steps::ExpectTransform& want, const Platform::SceneObject& object) {
    const Platform::Transform& t = object.GetTransform();
    const float tolerance = want.Tolerance;
    auto position = [&](const char* name, const std::optional<glm::vec3>& expected,
                        glm::vec3 found) -> std::optional<std::string> {
        if (!expected) return std::nullopt;
        const float apart = glm::distance(found, *expected);
        // A distance equal to the tolerance passes; NaN does not and is reported.
        if (apart <= tolerance) return std::nullopt;
        return fmt::format("{} {} is {}, expected {}: {:.4g} apart (tolerance {})", want.Object, name, Vec(found), Vec(*expected),
                           apart, tolerance);
    };
    auto rotation = [&](const char* name, const std::optional<glm::vec3>& expected,
                        glm::quat found) -> std::optional<std::string> {
        if (!expected) return std::nullopt;
        // Compared as rotations, not angle by angle, so 370 degrees about an axis matches 10. The
        // tolerance counts as degrees here and as distance for positions and scale.
        const double apart = DegreesApart(found, Platform::Transform::Euler(*expected));
        if (apart <= tolerance) return std::nullopt;
        return fmt::format("{} {} is {}, expected {}: {:.4g} degrees apart (tolerance {})", want.Object, name,
                           Vec(Platform::Transform::ToEuler(found)), Vec(*expected), apart, tolerance);
    };
    if (auto f = position("position", want.Position, t.Position())) return f;
    if (auto f = position("localPosition", want.LocalPosition, t.LocalPosition())) return f;
    if (auto f = rotation("rotation", want.Rotation, t.Rotation())) return f;
    if (auto f = rotation("localRotation", want.LocalRotation, t.LocalRotation())) return f;
    if (auto f = position("scale", want.Scale, t.LocalScale())) return f;
    return std::nullopt;
}

} // namespace OrvantoApp
