#pragma once

// The steps of a run as the summary lists them: each with the frame it ended in and what it did
// in words ("tap at (540, 260): plane floor at (0.01, 0.00, 0.50)").

#include "app/simulator/scenario.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <string>

namespace Platform {
class Scene;
}
namespace Platform::Ar {
struct Environment;
}

namespace OrvantoApp {

struct StepRecord {
    std::size_t Index = 0;
    std::string Kind; // as written in the scenario
    int Frame = 0;    // frames run when the step was done
    std::string What;
};

// What the step did; `detail` is what the step found as it ran (where a touch went, what it hit),
// empty when it found nothing worth saying.
std::string DescribeStep(const ScenarioStep& step, const std::string& detail);

// Where a touch at `at` (screen pixels) goes and what it meets: the object of the nearest
// collider, else the nearest plane of the room the camera looks at, with the point, else nothing.
// `roomTime` is the time the room's planes are taken at. Main thread.
std::string DescribeTouch(const Platform::Scene& scene, const Platform::Ar::Environment& room, double roomTime, glm::vec2 at);

} // namespace OrvantoApp
