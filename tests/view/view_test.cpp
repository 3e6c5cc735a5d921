// The window of `orvanto-viewer view` under a virtual display (xvfb-run): it opens and draws,
// scripted input hands over, places, presses the features button and the Menu button, and what it records replays
// with `run` to the same summary and, over a long session of drags and pinches, to the same
// presentation transform to the bit.
#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"
#include "app/view/session_recording.h"
#include "platform/graphics/image.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string k_Viewer = std::string(ORVANTO_BINARY_DIR) + "/app/orvanto-viewer";

struct Output {
    int Code = -1;
    std::string Out, Err;
};

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ViewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed (Debian's xvfb)";
        m_Dir = fs::temp_directory_path() / ("orvanto-view-test-" + std::to_string(::getpid()));
        fs::create_directories(m_Dir);
    }
    void TearDown() override {
        std::error_code ec;
        if (!m_Dir.empty()) fs::remove_all(m_Dir, ec);
    }

    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(m_Dir / name, std::ios::binary) << text;
        return m_Dir / name;
    }

    Output Shell(const std::string& command) {
        Output o;
        const std::string line = command + " > " + (m_Dir / "out.txt").string() + " 2> " + (m_Dir / "err.txt").string();
        const int status = std::system(line.c_str());
        o.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.Out = Read(m_Dir / "out.txt");
        o.Err = Read(m_Dir / "err.txt");
        return o;
    }

    Output View(const std::string& arguments) {
        return Shell("xvfb-run -a -s '-screen 0 1280x1024x24' " + k_Viewer + " view --unpaced --quiet " + arguments);
    }

    fs::path m_Dir;
};

// The summary's lines without the temporary device folder, which differs between runs.
std::string Summary(const std::string& out) {
    const auto start = out.find("Summary\n");
    const auto end = out.find("  result:", start);
    if (start == std::string::npos || end == std::string::npos) return "(no summary in: " + out.substr(0, 400) + ")";
    std::istringstream in(out.substr(start, end - start));
    std::string line, kept;
    // The step list is left out: a replay adds the recording's closing expectations as steps.
    bool inSteps = false;
    while (std::getline(in, line)) {
        if (line.starts_with("  steps:"))
            inSteps = true;
        else if (!line.starts_with("    "))
            inSteps = false;
        if (!inSteps && line.find("working folder:") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

std::string Line(const std::string& out, const std::string& prefix) {
    const auto at = out.find(prefix);
    if (at == std::string::npos) return "(no " + prefix + ")";
    return out.substr(at, out.find('\n', at) - at);
}

const char* k_PlaceAndPress = R"([
  {"time": 0.5, "do": "key", "key": "H"},
  {"time": 2.0, "do": "click", "world": [0, 0, 0.5]},
  {"time": 3.0, "do": "click", "object": "**/orvantoexample/ControlPanel/FeaturesButton"},
  {"time": 3.5, "do": "click", "object": "**/BtnMenu"},
  {"time": 4.0, "do": "close"}
])";

TEST_F(ViewWindow, WithoutADisplayEndsWithOneLineAndStatus2) {
    const Output o = Shell("env -u DISPLAY -u WAYLAND_DISPLAY " + k_Viewer + " view");
    EXPECT_EQ(o.Code, 2);
    EXPECT_NE(o.Err.find("orvanto-viewer view: the window cannot open"), std::string::npos) << o.Err;
    EXPECT_EQ(std::count(o.Err.begin(), o.Err.end(), '\n'), 1) << o.Err;
}

TEST_F(ViewWindow, ADisplayLostMidSessionEndsWithOneLineAndKeepsTheRecording) {
    if (std::system("command -v Xvfb > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    // A display of its own, killed once the window is up and the session has been running.
    const fs::path record = m_Dir / "lost.scenario.json", display = m_Dir / "display", status = m_Dir / "status",
                   device = m_Dir / "device";
    const fs::path input = Write("hand-over.json", R"([{"time": 0.2, "do": "key", "key": "H"}])");
    const std::string d = "$(cat " + display.string() + ")";
    const fs::path script =
        Write("lose-display.sh", "Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> " + display.string() +
                                     " 2> /dev/null &\n"
                                     "xvfb=$!\n"
                                     "for i in $(seq 100); do [ -s " +
                                     display.string() +
                                     " ] && break; sleep 0.1; done\n"
                                     // The number is written once the server listens; on a busy machine a
                                     // client may still be turned away for a moment, so wait until one gets in.
                                     "for i in $(seq 100); do DISPLAY=:" +
                                     d +
                                     " xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done\n"
                                     "DISPLAY=:" +
                                     d + " " + k_Viewer + " view --quiet --script " + input.string() +
                                     " --size 300x600 --device-root " + device.string() + " --record " + record.string() +
                                     " &\n"
                                     "viewer=$!\n"
                                     "for i in $(seq 200); do DISPLAY=:" +
                                     d +
                                     " xdotool search --name 'Orvanto viewer' > /dev/null 2>&1 && break; sleep 0.1; done\n"
                                     // Lost only once the hand-over has reached the viewer (its meeting record is
                                     // written), however slow the machine.
                                     "for i in $(seq 600); do [ -n \"$(find " +
                                     device.string() +
                                     " -name meeting.info 2> /dev/null)\" ] && break; sleep 0.1; done\n"
                                     "kill $xvfb\n"
                                     "wait $viewer\n"
                                     "echo $? > " +
                                     status.string() +
                                     "\n"
                                     "wait $xvfb\n");
    const Output o = Shell("sh " + script.string());
    EXPECT_EQ(Read(status), "2\n") << o.Err;
    EXPECT_EQ(std::count(o.Err.begin(), o.Err.end(), '\n'), 1) << o.Err;
    EXPECT_NE(o.Err.find("view: the display was lost; recorded 1 steps to " + record.string()), std::string::npos) << o.Err;
    // What was done before the loss replays: the hand-over at the start.
    ASSERT_TRUE(fs::exists(record));
    const auto replay = OrvantoApp::LoadScenario(record.string());
    ASSERT_FALSE(replay.Steps.empty());
    const auto* handover = replay.Steps.front().As<OrvantoApp::Steps::Handover>();
    ASSERT_NE(handover, nullptr) << replay.Steps.front().KindName;
    EXPECT_EQ(handover->Name, "orvantoexample");
}

TEST_F(ViewWindow, OpensDrawsTheScreenAndTheHelpLine) {
    const fs::path script = Write("close.json", R"([{"time": 1.0, "do": "close"}])");
    const Output o = View("--script " + script.string() + " --size 400x800 --screenshot " + (m_Dir / "shot.png").string());
    ASSERT_EQ(o.Code, 0) << o.Err;
    const auto shot = Platform::Graphics::LoadPicture(m_Dir / "shot.png");
    ASSERT_EQ(shot.Width, 400);
    ASSERT_EQ(shot.Height, 800);
    // The room fills the middle with many colours; the help strip at the bottom has light text on
    // the dark background.
    std::set<std::uint32_t> colours;
    for (int y = 200; y < 600; y += 4)
        for (int x = 100; x < 300; x += 4) {
            const auto* p = shot.At(x, y);
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    EXPECT_GT(colours.size(), 20u);
    int light = 0;
    for (int y = 780; y < 800; ++y)
        for (int x = 0; x < 400; ++x) light += shot.At(x, y)[0] > 150;
    EXPECT_GT(light, 100);
    EXPECT_NE(o.Out.find("result: passed"), std::string::npos);
}

TEST_F(ViewWindow, ScriptedSessionPlacesAndPressesAndItsRecordingReplaysToTheSameSummary) {
    const fs::path script = Write("place.json", k_PlaceAndPress);
    const fs::path record = m_Dir / "session.scenario.json";
    const Output view = View("--script " + script.string() + " --record " + record.string());
    ASSERT_EQ(view.Code, 0) << view.Err;
    EXPECT_NE(Summary(view.Out).find("-> SurfaceSearching -> ObjectPlacing -> Presentation\n"), std::string::npos) << view.Out;

    // The features button's layer is on after the replay, as it was in the window, and the tap on
    // the screen's Menu button opened the menu.
    auto json = nlohmann::json::parse(Read(record));
    json["steps"].push_back({{"do", "expectActive"}, {"object", "**/orvantoexample/Callouts/Sound"}});
    json["steps"].push_back({{"do", "expectActive"}, {"object", "Canvas/MainScreen/Menu"}});
    const fs::path checked = Write("checked.scenario.json", json.dump(1));
    const Output run = Shell(k_Viewer + " run --scenario " + checked.string());
    ASSERT_EQ(run.Code, 0) << run.Out.substr(run.Out.size() > 2000 ? run.Out.size() - 2000 : 0) << run.Err;
    EXPECT_EQ(Summary(run.Out), Summary(view.Out));
}

TEST_F(ViewWindow, LongSessionOfDragsAndPinchesReplaysToTheSameTransformAndMeetingRecord) {
    // Over 1,000 frames: placing, then drags with the left button, right-button pinches and wheel
    // pinches on the presentation, with the camera walked by the keys in between.
    nlohmann::json events = nlohmann::json::array({
        {{"time", 0.5}, {"do", "key"}, {"key", "H"}},
        {{"time", 2.0}, {"do", "click"}, {"world", {0, 0, 0.5}}},
    });
    double t = 3.0;
    for (int round = 0; round < 8; ++round) {
        events.push_back({{"time", t}, {"do", "press"}, {"screen", {400 + 10 * round, 700}}});
        for (int i = 1; i <= 20; ++i)
            events.push_back({{"time", t + i * 0.04}, {"do", "move"}, {"screen", {400 + 10 * round + 7 * i, 700 + 5 * i}}});
        events.push_back({{"time", t + 1.0}, {"do", "release"}});
        events.push_back({{"time", t + 1.2}, {"do", "press"}, {"button", "right"}, {"screen", {540, 800}}});
        for (int i = 1; i <= 10; ++i)
            events.push_back({{"time", t + 1.2 + i * 0.05}, {"do", "move"}, {"screen", {540, 800 + (round % 2 ? -8 : 8) * i}}});
        events.push_back({{"time", t + 1.9}, {"do", "release"}, {"button", "right"}});
        events.push_back({{"time", t + 2.2}, {"do", "scroll"}, {"notches", round % 2 ? -1 : 2}, {"screen", {540, 900}}});
        events.push_back({{"time", t + 2.3}, {"do", "scroll"}, {"notches", 1}});
        events.push_back({{"time", t + 2.8}, {"do", "keyDown"}, {"key", round == 3 ? "C" : "W"}});
        events.push_back({{"time", t + 3.1}, {"do", "keyUp"}, {"key", round == 3 ? "C" : "W"}});
        t += 4.0;
    }
    events.push_back({{"time", t + 1.0}, {"do", "close"}});
    const fs::path script = Write("long.json", events.dump());
    const fs::path record = m_Dir / "long.scenario.json";
    const Output view = View("--script " + script.string() + " --record " + record.string());
    ASSERT_EQ(view.Code, 0) << view.Err;
    const std::string presentation = Line(view.Out, "  presentation: ");
    ASSERT_NE(presentation.find("**/orvantoexample"), std::string::npos) << view.Out;

    OrvantoApp::SimulatorOptions options;
    options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
    OrvantoApp::Simulator simulator(options);
    const auto scenario = OrvantoApp::LoadScenario(record.string());
    const auto result = simulator.Run(scenario);
    ASSERT_TRUE(result.Passed) << result.Failure;
    EXPECT_GT(result.Frames, 1000);
    int touches = 0, cameras = 0, pinchFingers = 0;
    for (const auto& step : scenario.Steps) {
        const auto* touch = step.As<OrvantoApp::Steps::Touch>();
        touches += touch != nullptr;
        cameras += step.As<OrvantoApp::Steps::Camera>() != nullptr;
        pinchFingers += touch && touch->Finger == 1;
    }
    EXPECT_GT(touches, 200);
    EXPECT_GT(pinchFingers, 20);
    EXPECT_GT(cameras, 5);

    Platform::SceneObject* object = nullptr;
    simulator.ActiveScene().ForEachObject([&](Platform::SceneObject& o) {
        if (!object && o.ActiveInHierarchy() && o.Name() == "orvantoexample" && o.Path() != "orvantoexample") object = &o;
    });
    ASSERT_NE(object, nullptr);
    const auto& tr = object->GetTransform();
    const OrvantoApp::PresentationPose replayed{"**/orvantoexample", tr.Position(), tr.Rotation(), tr.LocalScale()};
    EXPECT_EQ("  presentation: " + replayed.Describe(), presentation);
    EXPECT_EQ("  meeting record: " + result.MeetingRecord, Line(view.Out, "  meeting record: "));
}

// A file that is no content package is refused at the hand-over with the load's reason; the
// viewer never sees it and goes on.
TEST_F(ViewWindow, APackageThatCannotLoadIsRefusedAtTheHandOverAndTheViewerGoesOn) {
    const fs::path broken = Write("broken.package", "not a package at all");
    const fs::path script = Write("broken.json", R"([{"time": 0.5, "do": "key", "key": "H"}, {"time": 3.0, "do": "close"}])");
    const Output o = View("--key-package " + broken.string() + " --script " + script.string());
    EXPECT_EQ(o.Code, 0) << o.Err;
    EXPECT_THAT(o.Err, ::testing::HasSubstr("view: handover: " + broken.string() +
                                            ": not a content package: not a glTF binary package: Invalid magic.\n"));
    EXPECT_NE(o.Out.find("frames: 90"), std::string::npos) << o.Out.substr(0, 3000);
    EXPECT_NE(o.Out.find("result: passed"), std::string::npos);
    EXPECT_EQ(Line(o.Out, "  screens: "), "  screens: LoadingScreen on, OpenedFromOrvantoApp (error)") << "only the start's";
}

} // namespace
