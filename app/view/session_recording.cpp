/*
 * Collects the steps applied in a session and turns them into a scenario file that checks its own
 * ending. Add stores steps in call order, Scenario appends expectations drawn from the run's
 * result and the optional pose, and Write saves that document. Scenario and Write leave the stored
 * steps untouched, so either can be called more than once.
 */
#include "app/view/session_recording.h"

#include "app/simulator/viewer_events.h"
#include "platform/scene/transform.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace OrvantoApp {

std::string PresentationPose::Describe() const {
    // fmt's shortest form reads back to the same float.
    auto f = [](float v) { return fmt::format("{}", v + 0.0f); };
    return fmt::format("{} position ({}, {}, {}) rotation ({}, {}, {}, {}) scale ({}, {}, {})", Path, f(Position.x),
                       f(Position.y), f(Position.z), f(Rotation.x), f(Rotation.y), f(Rotation.z), f(Rotation.w), f(Scale.x),
                       f(Scale.y), f(Scale.z));
}

void SessionRecording::Add(nlohmann::json step, double time) {
    // Ordered JSON keeps insertion order, which puts the time first in each step. A "time" key
    // inside `step` would overwrite this one.
    nlohmann::ordered_json out{{"time", time}};
    for (auto& [key, value] : step.items()) out[key] = value;
    m_Steps.push_back(std::move(out));
}

nlohmann::ordered_json SessionRecording::Scenario(const RunResult& result,
                                                  const std::optional<PresentationPose>& presentation) const {
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const auto& step : m_Steps) steps.push_back(step);
    // A session the window ended without a quit step (it always adds one) still ends the replay.
    if (m_Steps.empty() || m_Steps.back()["do"] != "quit") steps.push_back({{"time", result.Time}, {"do", "quit"}});
    if (!result.States.empty()) steps.push_back({{"do", "expectState"}, {"state", result.States.back()}});
    // Walks backwards to the last screen event and stops there, so at most one screen is expected,
    // and none if the run had no such event.
    for (auto it = result.Events.rbegin(); it != result.Events.rend(); ++it) {
        if (!ViewerEvents::IsScreen(it->Name)) continue;
        steps.push_back({{"do", "expectScreen"}, {"screen", ViewerEvents::ShortName(it->Name)}});
        break;
    }
    // Split into two expectations because each carries a single tolerance, and the rotation needs
    // a looser one than the position and scale.
    if (presentation) {
        // Positions and scale to the bit; the rotation as Euler angles, which round a little.
        steps.push_back({{"do", "expectTransform"},
                         {"object", presentation->Path},
                         {"position", {presentation->Position.x, presentation->Position.y, presentation->Position.z}},
                         {"scale", {presentation->Scale.x, presentation->Scale.y, presentation->Scale.z}},
                         {"tolerance", 0}});
        const glm::vec3 euler = Platform::Transform::ToEuler(presentation->Rotation);
        steps.push_back({{"do", "expectTransform"},
                         {"object", presentation->Path},
                         {"rotation", {euler.x, euler.y, euler.z}},
                         {"tolerance", 0.001}});
    }
    for (const RunFile& file : result.Files)
        if (file.Name == "meeting.info") steps.push_back({{"do", "expectFile"}, {"file", "meeting.info"}});
    // The count covers recorded steps only: five steps without a quit are described as 5, though
    // the list also holds the added quit and the expectations.
    return {{"description", fmt::format("A session recorded in the window: {} steps over {} frames ({:.3f} s).", m_Steps.size(),
                                        result.Frames, result.Time)},
            {"steps", std::move(steps)}};
}

void SessionRecording::Write(const std::string& file, const RunResult& result,
                             const std::optional<PresentationPose>& presentation) const {
    // The whole text is built before any file is opened, so a failure in Scenario leaves nothing
    // on disk.
    const std::string text = Scenario(result, presentation).dump(1) + "\n";
    const std::string temporary = file + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a write error may show only now. The test after it also
        // catches a file that never opened.
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            throw std::runtime_error(file + ": cannot be written");
        }
    }
    std::error_code ec;
    // Replaces an existing recording in one step; until then, the old file stays as it was.
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        // The reason is saved first because the removal reuses `ec` and would overwrite it.
        const std::string reason = ec.message();
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error(file + ": cannot be written: " + reason);
    }
}

} // namespace OrvantoApp
