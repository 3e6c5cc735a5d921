#pragma once

// The end-to-end tests of the main scene: one run on each phone with its tracker template, on the
// shared host (main_scene_host.h). The host's work finishes while its scene still exists, and a
// failed run prints the log it captured.

#include "controller/game_manager.h"
#include "platform/app/resources.h"
#include "platform/bundle/package_builder.h"
#include "platform/log/log.h"
#include "tests/support/idle.h"
#include "tests/support/main_scene_host.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace TestSupport {

struct TrackerRun {
    const char* Name;
    Platform::RuntimePlatform Platform;
    const char* Tracker; // the controller type the template must give
};

// INSTANTIATE_TEST_SUITE_P(Trackers, Suite, TrackerRuns(), TrackerRunName)
inline auto TrackerRuns() {
    return ::testing::Values(TrackerRun{"Android", Platform::RuntimePlatform::Android, "ArCoreArController"},
                             TrackerRun{"iOS", Platform::RuntimePlatform::IPhonePlayer, "ArKitArController"});
}
inline std::string TrackerRunName(const ::testing::TestParamInfo<TrackerRun>& info) { return info.param.Name; }

class MainSceneFixture : public ::testing::TestWithParam<TrackerRun> {
protected:
    // The host of the run's phone on `room`.
    void StartHost(std::shared_ptr<const Platform::Ar::Environment> room) {
        m_Host = std::make_unique<MainSceneHost>(GetParam().Platform, std::move(room), "orvanto-e2e");
    }
    void SetUp() override { StartHost(DefaultRoom()); }
    void TearDown() override {
        TestSupport::RunUntilIdle();
        if (::testing::Test::HasFailure())
            for (const std::string& line : m_Log.Lines()) std::fprintf(stderr, "  %s\n", line.c_str());
        m_Host.reset();
    }

    void Frame() { m_Host->Frame(); }
    bool FramesUntil(const std::function<bool()>& done, double frameSeconds = 15.0) {
        return m_Host->FramesUntil(done, frameSeconds);
    }

    // The main scene, loaded without errors, and its controller; null (the test failed) otherwise.
    Orvanto::AR::GameManager* LoadMainScene() {
        const auto errors = m_Host->LoadMainScene();
        for (const auto& error : errors) ADD_FAILURE() << "main scene: " << error.ToString();
        return errors.empty() ? m_Host->Manager() : nullptr;
    }

    // The example package of the build's streaming assets; when the build has not made it, the
    // same package built here from its description.
    std::filesystem::path ExamplePackage() {
        const std::filesystem::path built = BuiltExamplePackage();
        if (std::filesystem::exists(built)) return built;
        const auto description = Platform::Resources::LoadText("packages/orvantoexample");
        if (!description) {
            ADD_FAILURE() << "no example package: neither built nor described";
            return {};
        }
        const auto bytes = Platform::BuildPackage(nlohmann::json::parse(*description));
        const std::filesystem::path here = m_Host->Root() / "orvantoexample";
        std::ofstream(here, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return here;
    }

    // The main app's part: the example package and its info file in the shared working folder.
    void HandOverExample() {
        if (const auto failure = m_Host->HandOver(ExamplePackage())) FAIL() << *failure;
    }

    // The user's tap on the floor at `point`; fails the test when it does not place the presentation.
    void TapToPlace(glm::vec3 point, double frameSeconds) {
        if (const auto failure = m_Host->TapToPlace(point, frameSeconds)) FAIL() << *failure;
    }

    Platform::ScopedLogCapture m_Log;
    std::unique_ptr<MainSceneHost> m_Host;
};

} // namespace TestSupport
