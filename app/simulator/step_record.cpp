/*
 * Puts a run's steps and touches into words for the summary. DescribeStep picks a sentence by the
 * kind of action the step holds and appends the detail its caller passes in. DescribeTouch makes
 * such a detail: it turns a screen point into a camera ray, asks the scene's colliders first and
 * the room's planes after that. It reads the scene as it stands at the call, so a caller that
 * wants to know what a touch met must ask before the touch changes anything.
 */
#include "app/simulator/step_record.h"

#include "platform/ar/environment.h"
#include "platform/ar/sim_world.h"
#include "platform/input/camera.h"
#include "platform/input/collider.h"
#include "platform/input/physics.h"
#include "platform/scene/scene.h"

#include <fmt/format.h>

#include <limits>
#include <memory>
#include <vector>

namespace OrvantoApp {

namespace {

std::string Point(const ScenarioPoint& point) { return point.Describe(); }

} // namespace

std::string DescribeStep(const ScenarioStep& step, const std::string& detail) {
    using namespace Steps;
    // There is no catch-all lambda, so a new kind of step does not compile here until it has its
    // words. std::visit also needs one return type from all of them, which is why bare literals
    // are wrapped in std::string.
    std::string what = std::visit(
        Overloaded{
            [](const Handover& s) {
                return fmt::format("the main app hands over {} (asset {}, version {})", s.Package,
                                   s.Name.empty() ? s.Package : s.Name, s.Version);
            },
            [](const Touch& s) {
                // A finger goes up or is cancelled where it is: those steps have no point.
                if (s.Phase == "up" || s.Phase == "cancel") return fmt::format("finger {} {}", s.Finger, s.Phase);
                return fmt::format("finger {} {} at {}", s.Finger, s.Phase, Point(s.Point));
            },
            [](const Tap& s) { return "tap " + Point(s.Point); },
            [](const Drag& s) { return fmt::format("drag from {} to {} in {:g} s", Point(s.From), Point(s.To), s.Seconds); },
            [](const Pinch& s) {
                // {:g} drops trailing zeros: 2.0 seconds reads "2 s", 0.25 reads "0.25 s".
                return fmt::format("pinch at {}, fingers {} px apart to {} px in {:g} s", Point(s.At), s.FromDistance,
                                   s.ToDistance, s.Seconds);
            },
            [](const Click& s) { return s.Label.empty() ? "click " + s.Object : "click the button showing \"" + s.Label + "\""; },
            [](const Focus& s) { return std::string(s.Gained ? "the viewer gains focus" : "the viewer loses focus"); },
            [](const Quit&) { return std::string("the user ends the viewer"); },
            [](const Wait& s) { return fmt::format("wait {:g} s", s.Seconds); },
            [](const WaitForState& s) { return "wait for state " + s.State; },
            [](const Camera& s) {
                // No held pose means the step lets go of the phone. This must come first, as the
                // next line dereferences Held.
                if (!s.Held) return std::string("the phone back on the room's camera path");
                const glm::vec3 p = s.Held->Position, r = s.Held->Rotation;
                return fmt::format("the phone held at ({:.2f}, {:.2f}, {:.2f}), turned ({:.1f}, {:.1f}, {:.1f}) degrees", p.x,
                                   p.y, p.z, r.x, r.y, r.z);
            },
            [](const Snapshot& s) { return "a picture \"" + s.Name + "\" (when pictures are taken)"; },
            [](const MainApp& s) { return std::string(s.Installed ? "the main app is installed" : "the main app is removed"); },
            [](const ReturnToMainApp&) { return std::string("back to the main app"); },
            [](const ExpectState& s) { return "state is " + s.State; },
            [](const ExpectScreen& s) { return "screen shown last is " + s.Screen; },
            [](const ExpectActive& s) { return s.Object + (s.Active ? " is active" : " is not active"); },
            [](const ExpectEvent& s) { return s.Event + (s.String ? " '" + *s.String + "'" : "") + " was raised"; },
            [](const ExpectFile& s) { return s.File + (s.Exists ? " is" : " is not") + " in the working folder"; },
            [](const ExpectLog& s) { return "\"" + s.Text + "\"" + (s.Logged ? " was logged" : " was not logged"); },
            [](const ExpectText& s) { return s.Object + " shows \"" + s.Text + "\""; },
            [](const ExpectTransform& s) { return s.Object + " stands as expected"; },
            [](const ExpectJournal& s) {
                return "the device journal " + std::string(s.Recorded ? "has" : "has no") + " \"" + s.Entry + "\"";
            },
            [](const ExpectRecord& s) { return s.File + " holds " + s.Values.dump(); },
        },
        step.Action);
    if (!detail.empty()) what += ": " + detail;
    return what;
}

// A collider wins even over a nearer plane, because the room is asked only when physics finds
// nothing. The SimWorld built below borrows `room` through a shared_ptr that owns nothing, so it
// must not outlive this call.
std::string DescribeTouch(const Platform::Scene& scene, const Platform::Ar::Environment& room, double roomTime, glm::vec2 at) {
    // Only the text is rounded to whole pixels; the ray below uses the exact point.
    std::string where = fmt::format("at ({:.0f}, {:.0f})", at.x, at.y);
    const Platform::Camera* camera = Platform::Camera::Main(scene);
    if (!camera) return where;
    const Platform::Ray ray = camera->ScreenPointToRay(at);
    if (const auto hit =
            Platform::Physics::Raycast(ray, std::numeric_limits<float>::infinity(), Platform::QueryTriggers::Collide, &scene))
        return where + " on " + hit->Target->GameObject().Path();

    // The room as the simulated AR service holds it (SimWorld shares it, it does not copy it).
    const Platform::Ar::SimWorld world(std::shared_ptr<const Platform::Ar::Environment>(std::shared_ptr<void>(), &room));
    std::vector<Platform::Ar::WorldHit> hits;
    world.Raycast({ray.Origin(), ray.Direction()}, roomTime, Platform::Ar::k_HitPlaneWithinPolygon, hits);
    if (hits.empty()) return where + " on nothing (no collider, no plane)";
    // The first hit is taken as the nearest, so this relies on the order in which Raycast fills
    // the list. Index can be used on room.Planes because the world was built from this same room.
    const glm::vec3 p = hits.front().Pose.Position;
    return where + fmt::format(" on plane {} at ({:.2f}, {:.2f}, {:.2f})",
                               room.Planes[static_cast<std::size_t>(hits.front().Index)].Id, p.x, p.y, p.z);
}

} // namespace OrvantoApp
