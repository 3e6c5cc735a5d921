#pragma once

// What a user did in the window, as a scenario that `run --scenario` replays: every step the
// window applied, with its simulated time, then expectations of where the session ended (state,
// screen, the presentation's transform, the meeting record's file).

#include "app/simulator/simulator.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace OrvantoApp {

// Where the placed presentation stands at the end: its path ("**/name") and world values.
struct PresentationPose {
    std::string Path;
    glm::vec3 Position{0.0f};
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 Scale{1.0f};

    // "**/orvantoexample position (0, 0, 0.5) rotation (0, 1, 0, 0) scale (1, 1, 1)": every float
    // printed so that it reads back to the same bits; rotation as a quaternion x, y, z, w.
    std::string Describe() const;
};

class SessionRecording {
public:
    // `step` has no time; the recording gives it `time`.
    void Add(nlohmann::json step, double time);
    std::size_t Size() const { return m_Steps.size(); }

    // The scenario file: the steps, then the expectations of the end.
    nlohmann::ordered_json Scenario(const RunResult& result, const std::optional<PresentationPose>& presentation) const;
    // Writes atomically (a temporary file beside it, then a rename). Throws std::runtime_error.
    void Write(const std::string& file, const RunResult& result, const std::optional<PresentationPose>& presentation) const;

private:
    std::vector<nlohmann::ordered_json> m_Steps;
};

} // namespace OrvantoApp
