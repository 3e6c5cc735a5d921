#include "app/simulator/step_record.h"

#include "app/simulator/device_steps.h"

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
    using K = ScenarioStep::Kind;
    std::string what;
    switch (step.Type) {
    case K::Handover:
        what = fmt::format("the main app hands over {} (asset {}, version {})", step.Package, step.Name.empty() ? step.Package : step.Name,
                           step.Version);
        break;
    case K::Touch: what = fmt::format("finger {} {} at {}", step.Finger, step.Phase, Point(step.Point)); break;
    case K::Tap: what = "tap " + Point(step.Point); break;
    case K::Drag: what = fmt::format("drag from {} to {} in {:g} s", Point(step.Point), Point(step.To), step.Seconds); break;
    case K::Pinch: what = fmt::format("pinch at {}, fingers {} px apart to {} px in {:g} s", Point(step.Point), step.FromDistance, step.ToDistance, step.Seconds); break;
    case K::Click: what = step.Label.empty() ? "click " + step.Text : "click the button showing \"" + step.Label + "\""; break;
    case K::Focus: what = step.Flag ? "the viewer gains focus" : "the viewer loses focus"; break;
    case K::Quit: what = "the user ends the viewer"; break;
    case K::Wait: what = step.Text.empty() ? fmt::format("wait {:g} s", step.Seconds) : "wait for state " + step.Text; break;
    case K::ExpectState: what = "state is " + step.Text; break;
    case K::ExpectScreen: what = "screen shown last is " + step.Text; break;
    case K::ExpectActive: what = step.Text + (step.Flag ? " is active" : " is not active"); break;
    case K::ExpectEvent: what = step.Text + (step.String ? " '" + *step.String + "'" : "") + " was raised"; break;
    case K::ExpectFile: what = step.Text + (step.Flag ? " is" : " is not") + " in the working folder"; break;
    case K::ExpectLog: what = "\"" + step.Text + "\"" + (step.Flag ? " was logged" : " was not logged"); break;
    case K::ExpectText: what = step.Text + " shows \"" + step.Label + "\""; break;
    case K::ExpectTransform: what = step.Text + " stands as expected"; break;
    case K::Device:
    case K::DeviceExpectation: {
        const DeviceStep& device = *step.Device;
        switch (device.Type) {
        case DeviceStep::Kind::MainApp: what = device.Flag ? "the main app is installed" : "the main app is removed"; break;
        case DeviceStep::Kind::ReturnToMainApp: what = "back to the main app"; break;
        case DeviceStep::Kind::ExpectJournal:
            what = "the device journal " + std::string(device.Flag ? "has" : "has no") + " \"" + device.Text + "\"";
            break;
        case DeviceStep::Kind::ExpectRecord: what = device.Text + " holds " + device.Values.dump(); break;
        }
        break;
    }
    default: what = step.KindName; break;
    }
    if (!detail.empty()) what += ": " + detail;
    return what;
}

std::string DescribeTouch(const Platform::Scene& scene, const Platform::Ar::Environment& room, double roomTime, glm::vec2 at) {
    std::string where = fmt::format("at ({:.0f}, {:.0f})", at.x, at.y);
    const Platform::Camera* camera = Platform::Camera::Main(scene);
    if (!camera) return where;
    const Platform::Ray ray = camera->ScreenPointToRay(at);
    if (const auto hit = Platform::Physics::Raycast(ray, std::numeric_limits<float>::infinity(), Platform::QueryTriggers::Collide, &scene))
        return where + " on " + hit->Target->GameObject().Path();

    // The room as the simulated AR service holds it (SimWorld shares it, it does not copy it).
    const Platform::Ar::SimWorld world(std::shared_ptr<const Platform::Ar::Environment>(std::shared_ptr<void>(), &room));
    std::vector<Platform::Ar::WorldHit> hits;
    world.Raycast({ray.Origin(), ray.Direction()}, roomTime, Platform::Ar::k_HitPlaneWithinPolygon, hits);
    if (hits.empty()) return where + " on nothing (no collider, no plane)";
    const glm::vec3 p = hits.front().Pose.Position;
    return where + fmt::format(" on plane {} at ({:.2f}, {:.2f}, {:.2f})", room.Planes[static_cast<std::size_t>(hits.front().Index)].Id, p.x, p.y,
                               p.z);
}

} // namespace OrvantoApp
