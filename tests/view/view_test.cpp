// The window of `orvanto-viewer view` under a virtual display of each test's own: it opens and
// draws, scripted input hands over, places, presses the features button and the Menu button, and
// what it records replays with `run` to the same summary and, over a long session of drags and
// pinches, to the same presentation transform to the bit. A session ended by a signal or by the
// loss of its display ends as at a normal end. A test that fails keeps its folder (the display
// server's log, the viewer's output) and says so.
#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"
#include "app/view/session_recording.h"
#include "platform/graphics/image.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"
#include "tests/view/display_server.h"
#include "tests/view/viewer_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The build supplies its folder as a macro. The path is pasted unquoted into shell lines, so it
// must contain no spaces.
const std::string k_Viewer = std::string(ORVANTO_BINARY_DIR) + "/app/orvanto-viewer";

// Code stays -1 when the command did not exit by itself, for example after a signal; real exit
// statuses lie between 0 and 255, so the two cannot be confused.
struct Output {
    int Code = -1;
    std::string Out, Err;
};

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a missing output surfaces in the checks on its text.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ViewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ViewTests::DisplayServer::Installed()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb)";
        std::string pattern = (fs::temp_directory_path() / "orvanto-view-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Dir = pattern;
        m_Display = std::make_unique<ViewTests::DisplayServer>(m_Dir);
        ASSERT_EQ(m_Display->Problem(), "");
    }
    void TearDown() override {
        m_Display.reset();
        if (m_Dir.empty()) return;
        if (HasFailure()) {
            std::fprintf(stderr, "kept the failed test's folder: %s\n", m_Dir.c_str());
            return;
        }
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }

    fs::path Write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is written out
        // before a command is given the path.
        std::ofstream(m_Dir / name, std::ios::binary) << text;
        return m_Dir / name;
    }

    Output Shell(const std::string& command) {
        Output o;
        // The next call overwrites both files, so their text is copied into the Output; a test can
        // then hold the results of two commands and compare them.
        const std::string line = command + " > " + (m_Dir / "out.txt").string() + " 2> " + (m_Dir / "err.txt").string();
        const int status = std::system(line.c_str());
        // std::system returns a wait status, not the exit code, so an exit with 2 has to be
        // unpacked before it compares equal to 2.
        o.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.Out = Read(m_Dir / "out.txt");
        o.Err = Read(m_Dir / "err.txt");
        return o;
    }

    Output View(const std::string& arguments) {
        return Shell("DISPLAY=" + m_Display->Name() + " " + k_Viewer + " view --unpaced --quiet " + arguments);
    }

    // Starts a session by hand (paced, with its log) that hands over at 0.2 s, recording into
    // `record`, on a temporary device root; gives the root once the hand-over has reached the
    // viewer (its meeting record is written), or fails saying which wait ran out.
    std::string StartSession(std::unique_ptr<ViewTests::ViewerProcess>& viewer, const fs::path& record) {
        const fs::path input = Write("hand-over.json", R"([{"time": 0.2, "do": "key", "key": "H"}])");
        viewer = std::make_unique<ViewTests::ViewerProcess>(
            m_Dir, m_Display->Name(),
            std::vector<std::string>{"view", "--script", input.string(), "--size", "300x600", "--record", record.string()});
        EXPECT_TRUE(viewer->Started());
        std::string root;
        const std::string marker = "device at ", end = ", AR environment";
        auto problem = viewer->WaitWhileRunning("the viewer's device root in its log", 120, [&] {
            const std::string out = viewer->Out();
            const auto at = out.find(marker);
            if (at == std::string::npos || out.find(end, at) == std::string::npos) return false;
            root = out.substr(at + marker.size(), out.find(end, at) - at - marker.size());
            return true;
        });
        if (!problem)
            problem = viewer->WaitWhileRunning("the hand-over's meeting record in " + root, 120, [&] {
                std::error_code ec;
                for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
                     it.increment(ec))
                    if (it->path().filename() == "meeting.info") return true;
                return false;
            });
        EXPECT_EQ(problem.value_or(""), "");
        return problem ? std::string() : root;
    }

    fs::path m_Dir;
    std::unique_ptr<ViewTests::DisplayServer> m_Display;
};

// The summary's lines without the temporary device folder, which differs between runs.
std::string Summary(const std::string& out) {
    // Without the heading, start is npos and the second search finds nothing either. Both failures
    // end in the fallback text, which shows the first 400 characters in the failed comparison.
    const auto start = out.find("Summary\n");
    const auto end = out.find("  result:", start);
    if (start == std::string::npos || end == std::string::npos) return "(no summary in: " + out.substr(0, 400) + ")";
    std::istringstream in(out.substr(start, end - start));
    std::string line, kept;
    // The step list is left out: a replay adds the recording's closing expectations as steps.
    bool inSteps = false;
    while (std::getline(in, line)) {
        // Four spaces mark an entry below a heading. After the steps heading such lines are
        // dropped until a line with a smaller indent ends the list; entries below other headings
        // are kept.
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
    // On a last line without a newline the inner find gives npos, and substr then stops at the end
    // of the text.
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
    // Both variables are removed because either one could lead the viewer to a desktop's display
    // and open a window there.
    const Output o = Shell("env -u DISPLAY -u WAYLAND_DISPLAY " + k_Viewer + " view");
    EXPECT_EQ(o.Code, 2);
    EXPECT_NE(o.Err.find("orvanto-viewer view: the window cannot open"), std::string::npos) << o.Err;
    EXPECT_EQ(std::count(o.Err.begin(), o.Err.end(), '\n'), 1) << o.Err;
}

// The display goes away once the hand-over has reached the viewer: the session ends as at a
// normal end, the recording written and the temporary device root removed, with one line on
// standard error and status 2.
TEST_F(ViewWindow, ADisplayLostMidSessionEndsWithOneLineAndKeepsTheRecording) {
    const fs::path record = m_Dir / "lost.scenario.json";
    std::unique_ptr<ViewTests::ViewerProcess> viewer;
    const std::string root = StartSession(viewer, record);
    ASSERT_FALSE(root.empty());
    m_Display->Stop();
    int status = -1;
    ASSERT_EQ(viewer->WaitForExit(60, status).value_or(""), "");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(viewer->Err(), "orvanto-viewer view: the display was lost; recorded 1 steps to " + record.string() + "\n");
    EXPECT_THAT(viewer->Out(), ::testing::Not(::testing::HasSubstr("display was lost")));
    EXPECT_FALSE(fs::exists(root)) << "the temporary device root is removed";
    // What was done before the loss replays: the hand-over at the start.
    ASSERT_TRUE(fs::exists(record));
    const auto replay = OrvantoApp::LoadScenario(record.string());
    ASSERT_FALSE(replay.Steps.empty());
    const auto* handover = replay.Steps.front().As<OrvantoApp::Steps::Handover>();
    ASSERT_NE(handover, nullptr) << replay.Steps.front().KindName;
    EXPECT_EQ(handover->Name, "orvantoexample");
}

// Ctrl-C or SIGTERM ends a session as `run` ends: the recording written, the temporary device
// root removed, the summary printed, the signal named on standard error, status 128 + signal.
TEST_F(ViewWindow, ASignalEndsTheSessionAsANormalEndDoes) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path record = m_Dir / ("signal-" + std::to_string(signal) + ".scenario.json");
        std::unique_ptr<ViewTests::ViewerProcess> viewer;
        const std::string root = StartSession(viewer, record);
        ASSERT_FALSE(root.empty());
        viewer->Signal(signal);
        int status = -1;
        ASSERT_EQ(viewer->WaitForExit(60, status).value_or(""), "");
        EXPECT_EQ(status, 128 + signal) << viewer->Err();
        EXPECT_EQ(viewer->Err(),
                  std::string("orvanto-viewer view: interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + "\n");
        EXPECT_THAT(viewer->Out(), ::testing::HasSubstr("view: recorded 1 steps to " + record.string() + "\n"));
        EXPECT_THAT(viewer->Out(), ::testing::HasSubstr("  result: interrupted\n"));
        EXPECT_FALSE(fs::exists(root)) << "the temporary device root is removed";
        ASSERT_TRUE(fs::exists(record));
        const auto replay = OrvantoApp::LoadScenario(record.string());
        ASSERT_FALSE(replay.Steps.empty());
        EXPECT_NE(replay.Steps.front().As<OrvantoApp::Steps::Handover>(), nullptr) << replay.Steps.front().KindName;
    }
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
    // Every fourth pixel of the middle 200 by 400 area gives 50 x 100 = 5,000 samples. The three
    // channels are packed into one number so that the set counts distinct colours; a plain
    // background would give one.
    for (int y = 200; y < 600; y += 4)
        for (int x = 100; x < 300; x += 4) {
            const auto* p = shot.At(x, y);
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    EXPECT_GT(colours.size(), 20u);
    // Counts pixels whose first channel is above 150 in the bottom 20 rows, 8,000 pixels in all;
    // more than 100 means that text was drawn there.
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
    // The newline in the pattern makes Presentation the last state of the chain, so a session that
    // moved on afterwards fails here.
    EXPECT_NE(Summary(view.Out).find("-> SurfaceSearching -> ObjectPlacing -> Presentation\n"), std::string::npos) << view.Out;

    // The features button's layer is on after the replay, as it was in the window, and the tap on
    // the screen's Menu button opened the menu.
    auto json = nlohmann::json::parse(Read(record));
    // Appended after the recorded steps, so they are checked once the whole session has been
    // replayed. Summary leaves out the step list, so the two extra steps do not upset the
    // comparison below.
    json["steps"].push_back({{"do", "expectActive"}, {"object", "**/orvantoexample/Callouts/Sound"}});
    json["steps"].push_back({{"do", "expectActive"}, {"object", "Canvas/MainScreen/Menu"}});
    const fs::path checked = Write("checked.scenario.json", json.dump(1));
    const Output run = Shell(k_Viewer + " run --scenario " + checked.string());
    // A long output is cut to its last 2,000 characters, where the end of the run is; the size
    // test keeps the subtraction from wrapping on a shorter one.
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
    // Small pictures: what is checked is the session's outcome, and 1,000 full-size frames are most of its time.
    const Output view = View("--render-scale 0.2 --script " + script.string() + " --record " + record.string());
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
    EXPECT_EQ(Line(o.Out, "  screens: "), "  screens: LoadingScreen, OpenedFromOrvantoApp (error)") << "only the start's";
}

} // namespace
