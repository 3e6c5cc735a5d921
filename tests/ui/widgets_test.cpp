// The small widgets: the hidden tap window, the averaged frame-time display, the on-screen log
// with and without a stack trace (and with no MyLog at all), ToggleButton under an inactive
// parent, ToggleText, the text scaler and the version label.
#include "ui/show_log_by_click.h"

#include "platform/app/application.h"
#include "platform/app/frame_clock.h"
#include "platform/app/wall_clock.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "ui/fps.h"
#include "ui/my_log.h"
#include "ui/toggle_button.h"
#include "ui/toggle_text.h"
#include "ui/ui_text_scaler.h"
#include "ui/version_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using Platform::WallClock;

// Fixture with an empty runtime and a wall clock that stands still until Fix moves it, so tap
// windows and printed times do not depend on how fast the test runs.
class Widgets : public ::testing::Test {
protected:
    void SetUp() override { Fix(0.0); }
    // Both clocks are shared by the whole process. A fixed time or frame step left behind would
    // carry over into the next test.
    void TearDown() override {
        WallClock::Unfix();
        Platform::FrameClock::Instance().Reset();
    }
    // Sets the clock to `seconds` after 9:00 UTC on 5 January 2026. The 60 puts local time an hour
    // ahead, hence the 10:00:00 AM in the log test. The product is taken before the cast, so
    // fractions such as 0.1 s survive.
    void Fix(double seconds) {
        WallClock::Fix(
            {WallClock::TicksFromUtc(2026, 1, 5, 9) + static_cast<std::int64_t>(seconds * WallClock::k_TicksPerSecond), 60});
    }
    Platform::Scene& Scene() { return m_Runtime.ActiveScene(); }

    Platform::Runtime m_Runtime;
};

// The tap times are fixed by hand, so each case tells exactly which taps fall into the same five
// seconds.
TEST_F(Widgets, TapWindowSwitchesLogAndFrameTimeOnTheTenthTapInsideTheWindow) {
    Platform::SceneObject& fps = Scene().CreateObject("Fps");
    fps.SetActive(false);
    auto& log = Scene().CreateObject("TxtLog").AddComponent<Platform::Text>();
    log.SetEnabled(false);
    Platform::SceneObject& tap = Scene().CreateObject("TapWindow");
    auto& button = tap.AddComponent<Platform::Button>();
    auto& widget = tap.AddComponent<ShowLogByClick>();
    // The references and the interval have to be set before the first Tick, when the widget's
    // Start reads them.
    widget.TxtLog = Platform::RefTo(log);
    widget.Fps = fps.GetRef();
    widget.Interval = 5.0f;
    m_Runtime.Tick(0.1f); // Start: the listener and the interval

    struct Case {
        const char* Name;
        std::vector<double> TapTimes;
        bool Shown;
    };
    // Ten taps count only within five seconds of the window's first. In the third case the taps at
    // 0 to 4 share a window; the one at 5.5 is too late for it and opens a new one, which reaches
    // just five taps by 9. In the last case the count begins anew after the tenth tap, so the
    // twentieth switches back.
    const Case cases[] = {
        {"nine taps change nothing", {0, .1, .2, .3, .4, .5, .6, .7, .8}, false},
        {"the tenth switches both", {0, .1, .2, .3, .4, .5, .6, .7, .8, .9}, true},
        {"the window expires after the fifth tap", {0, 1, 2, 3, 4, 5.5, 6, 7, 8, 9}, false},
        {"ten more in the same window switch back",
         {0, .1, .2, .3, .4, .5, .6, .7, .8, .9, 1, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9},
         false},
    };
    double base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts hidden, whatever the one before has left, since the widget switches
        // the present state.
        log.SetEnabled(false);
        fps.SetActive(false);
        // 100 seconds is far longer than the interval of five, so taps left over from the last
        // case, such as the nine of the first, have expired.
        base += 100; // a fresh window for each case
        for (double t : c.TapTimes) {
            Fix(base + t);
            ASSERT_TRUE(button.Click());
        }
        EXPECT_EQ(log.Enabled(), c.Shown);
        EXPECT_EQ(fps.ActiveSelf(), c.Shown);
    }
}

// The values are a finite length that is too large, both infinities and NaN. For each the widget
// must log one error and go on with ten seconds.
TEST_F(Widgets, AnIntervalNoTimeSpanHoldsIsRefusedAndTheDefaultWindowRuns) {
    for (const float interval : {1e12f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(interval);
        // Made anew in each pass, so that the single line expected below belongs to this interval
        // alone.
        Platform::ScopedLogCapture log;
        Platform::SceneObject& fps = Scene().CreateObject("Fps");
        fps.SetActive(false);
        Platform::SceneObject& tap = Scene().CreateObject("TapWindow");
        auto& button = tap.AddComponent<Platform::Button>();
        auto& widget = tap.AddComponent<ShowLogByClick>();
        // TxtLog stays unset here; the frame-time object alone shows whether the taps were
        // counted.
        widget.Fps = fps.GetRef();
        widget.Interval = interval;
        m_Runtime.Tick(0.1f);
        ASSERT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Lines());
        EXPECT_NE(log.Lines()[0].find("E: ShowLogByClick on TapWindow: Interval"), std::string::npos) << log.Lines()[0];
        EXPECT_NE(log.Lines()[0].find("10 seconds are used"), std::string::npos) << log.Lines()[0];
        // Ten seconds: nine taps, a pause of eleven, then nine more never reach ten in one window.
        for (int i = 0; i < 9; ++i) {
            Fix(1000 + i * 0.1);
            button.Click();
        }
        for (int i = 0; i < 9; ++i) {
            // The first window opened at 1000 and has run out at 1010, so the tap at 1011 starts
            // another. Eighteen taps have then been made, but no more than nine in one window.
            Fix(1011 + i * 0.1);
            button.Click();
        }
        EXPECT_FALSE(fps.ActiveSelf());
        // One second into the window that opened at 1011, this is its tenth tap.
        Fix(1012);
        button.Click();
        EXPECT_TRUE(fps.ActiveSelf()) << "the tenth tap inside the second window";
        // The next pass builds its own pair under the same names and starts again at 1000 with a
        // new widget.
        Scene().DestroyImmediate(tap);
        Scene().DestroyImmediate(fps);
    }
}

// The frame clock makes a broken duration an empty frame; an empty frame has no rate to show.
TEST_F(Widgets, FramesOfNoOrBrokenLengthShowNoFigures) {
    // Each broken step stands between two good frames. The text must stay at the first figure (0.5
    // s is 500.0 ms, 2 fps) and then move on to the next (0.25 s is 250.0 ms, 4 fps), so a bad
    // frame neither shows nor spoils what follows.
    for (const float step : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(step);
        Platform::SceneObject& o = Scene().CreateObject("Fps");
        auto& text = o.AddComponent<Platform::Text>();
        o.AddComponent<FPS>();
        m_Runtime.Tick(0.5f);
        EXPECT_EQ(text.GetText(), "500.0 ms (2 fps)");
        m_Runtime.Tick(step);
        EXPECT_EQ(text.GetText(), "500.0 ms (2 fps)");
        m_Runtime.Tick(0.25f);
        EXPECT_EQ(text.GetText(), "250.0 ms (4 fps)");
        Scene().DestroyImmediate(o);
    }
}

// Four frames of 0.25 s fill one second, and only then is the average written: 1 s over 4 frames
// is 250.0 ms, or 4 fps. A quarter is exact in binary, so the sum reaches 1 without a rounding
// error.
TEST_F(Widgets, AveragedFrameTimeChangesEveryFourthQuarterSecondFrame) {
    Platform::SceneObject& o = Scene().CreateObject("Fps");
    auto& text = o.AddComponent<Platform::Text>();
    o.AddComponent<FPS>().AveragedPerSec = true;
    // TearDown resets the frame clock, which ends this fixed step.
    Platform::FrameClock::Instance().SetFixedStep(0.25f);
    std::vector<std::string> seen;
    for (int frame = 1; frame <= 8; ++frame) {
        m_Runtime.Tick(0.25f);
        seen.push_back(text.GetText());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"", "", "", "250.0 ms (4 fps)", "250.0 ms (4 fps)", "250.0 ms (4 fps)",
                                              "250.0 ms (4 fps)", "250.0 ms (4 fps)"}));
    // Every average is the same here, so a rewrite would go unseen. With the text cleared after
    // frame 8, the end of the second period, frames 9 to 11 must leave it empty and frame 12 must
    // fill it.
    text.SetText("");
    for (int frame = 0; frame < 3; ++frame) m_Runtime.Tick(0.25f);
    EXPECT_EQ(text.GetText(), "") << "the accumulation restarted after the fourth frame";
    m_Runtime.Tick(0.25f);
    EXPECT_EQ(text.GetText(), "250.0 ms (4 fps)");
    // Milliseconds are rounded to one decimal and the rate to a whole number.
    EXPECT_EQ(FPS::Format(16.6667f, 59.9999f), "16.7 ms (60 fps)");
}

// A component whose every frame fails, as content with a broken reference would.
class FailingEveryFrame : public Platform::Component {
public:
    void Update() override { throw std::runtime_error("no target"); }
};

// Checks the label as a whole, so the order of the entries, their separators and the removal of
// "stale" are tested together.
TEST_F(Widgets, LogLinesWithAndWithoutStackTrace) {
    Platform::SceneObject& o = Scene().CreateObject("Log");
    auto& text = o.AddComponent<Platform::Text>();
    text.SetText("stale");
    o.AddComponent<MyLog>();
    Platform::ScopedLogCapture quiet;
    Platform::Log::Info("first");
    // A failed step: its exception and where the runtime caught it come with the line.
    Platform::SceneObject& canvas = Scene().CreateObject("Canvas");
    // The parent is there for the path in the trace, which reads Canvas/X.
    Platform::SceneObject& failing = Scene().CreateObject("X", &canvas);
    failing.AddComponent<FailingEveryFrame>();
    // One frame gives one failure. The object is then switched off, so that it cannot add another.
    m_Runtime.Tick(0.1f);
    failing.SetActive(false);
    MyLog::Log("direct");
    // An entry is a space, a line break, the local time and the message; the trace follows as a
    // piece of its own without a time. The class name is printed with its namespace, so moving or
    // renaming FailingEveryFrame changes this text.
    EXPECT_EQ(text.GetText(),
              " \n 1/5/2026 10:00:00 AM - first"
              " \n 1/5/2026 10:00:00 AM - (anonymous namespace)::FailingEveryFrame.Update failed: no target"
              " \n - std::runtime_error: no target\n  at Component.Update of Canvas/X ((anonymous namespace)::FailingEveryFrame)"
              " \n 1/5/2026 10:00:00 AM - direct");
}

// The whole list is compared: there is exactly one error, and the message that found no display
// does not turn up in the log either.
TEST_F(Widgets, LogWithoutMyLogSaysSoOnceAndShowsNothing) {
    Platform::ScopedLogCapture log;
    MyLog::Log("nobody sees this");
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"E: There needs to be one active MyLog script on a GameObject in your scene."}));
}

// Logs at the moment its object goes inactive, while a MyLog further down the tree is still
// listening.
class LogsWhenDisabled : public Platform::Component {
public:
    void OnDisable() override { Platform::Log::Info("parent going"); }
};

// The child's MyLog still listens while its parent's components are told first; no MyLog is
// active any more, so the look-up fails inside the listener, and its error must not bring the
// listener back to look up (and fail, and log) again.
TEST_F(Widgets, AFailedLookUpInsideTheLogListenerIsNotLoggedIntoItAgain) {
    // The listener below recognises the error by this exact text. Were the wording to differ, it
    // would count nothing and could not break a circle.
    const std::string noMyLog = "There needs to be one active MyLog script on a GameObject in your scene.";
    Platform::ScopedLogCapture log;
    Platform::SceneObject& parent = Scene().CreateObject("Parent");
    // Has to sit on the parent: its OnDisable runs before the child's MyLog has been told to stop
    // listening.
    parent.AddComponent<LogsWhenDisabled>();
    Platform::SceneObject& child = Scene().CreateObject("Log", &parent);
    child.AddComponent<Platform::Text>();
    auto& myLog = child.AddComponent<MyLog>();
    int errors = 0;
    // Breaks the circle, if there is one, so that the test fails instead of hanging.
    const auto breaker = Platform::Log::AddMessageListener([&](const Platform::LogMessage& m) {
        // Counts only the look-up error. A circle would reach 50 here and be stopped by disabling
        // MyLog, and the check for exactly one error would then fail.
        if (m.Text == noMyLog && ++errors == 50) myLog.SetEnabled(false);
    });
    parent.SetActive(false);
    // The listener holds references to `errors` and `myLog`, so it must be gone before this test
    // returns.
    Platform::Log::RemoveMessageListener(breaker);
    EXPECT_EQ(errors, 1);
    // The parent's message comes first, then the one error it sets off.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"I: parent going", "E: " + noMyLog}));
}

// The button goes by whether the target is active in the hierarchy, not by its own flag. Under an
// inactive parent the target counts as inactive even with its flag set, so each click sets the
// flag again and none clears it.
TEST_F(Widgets, ToggleButtonUnderAnInactiveParentOnlyEverActivates) {
    Platform::SceneObject& parent = Scene().CreateObject("Parent");
    Platform::SceneObject& target = Scene().CreateObject("Target");
    target.SetParent(&parent, false);
    Platform::SceneObject& host = Scene().CreateObject("Toggle");
    auto& button = host.AddComponent<Platform::Button>();
    host.AddComponent<Orvanto::AR::ToggleButton>().ObjToToggle = target.GetRef();
    m_Runtime.Tick(0.1f);

    button.Click();
    EXPECT_FALSE(target.ActiveSelf()) << "active in an active parent: hidden";
    parent.SetActive(false);
    for (int i = 0; i < 3; ++i) {
        button.Click();
        EXPECT_TRUE(target.ActiveSelf()) << "click " << i;
    }
}

TEST_F(Widgets, ToggleTextScalerAndVersion) {
    Platform::SceneObject& o = Scene().CreateObject("Label");
    auto& label = o.AddComponent<Platform::Text>();
    label.SetText("Orvanto");
    label.SetFontSize(40);
    auto& button = o.AddComponent<Platform::Button>();
    o.AddComponent<Orvanto::AR::ToggleText>().TxtToToggle = Platform::RefTo(label);

    Platform::SceneObject& box = Scene().CreateObject("Box");
    // Inactive until the scaler has its label and margin, because it measures when it is enabled.
    box.SetActive(false);
    auto& rect = box.AddComponent<Platform::RectTransform>();
    // The width of 10 is a value the scaler must replace; the height of 80 must come through
    // unchanged.
    rect.SetSizeDelta({10, 80});
    auto& scaler = box.AddComponent<UITextScaler>();
    scaler.Element = Platform::RefTo(label);
    scaler.WidthAdjust = 30;
    box.SetActive(true);

    Platform::SceneObject& version = Scene().CreateObject("Version");
    auto& versionText = version.AddComponent<Platform::Text>();
    version.AddComponent<VersionNumber>();
    // Runs the first frame, after which the buttons respond to clicks.
    m_Runtime.Tick(0.1f);

    button.Click();
    EXPECT_FALSE(label.Enabled());
    EXPECT_EQ(label.GetText(), "Orvanto") << "a hidden label keeps its text";
    button.Click();
    EXPECT_TRUE(label.Enabled());
    // Measured as the renderer draws it: DejaVu Sans at 40 px, not half an em a letter.
    const float orvanto = label.PreferredWidth();
    EXPECT_EQ(rect.SizeDelta(), glm::vec2(orvanto + 30, 80));
    // Seven letters at half of 40 px would be 140; with 10 more as a margin, a width guessed in
    // that way cannot pass.
    EXPECT_GT(orvanto, 7 * 20 + 10);
    label.SetText("Orvanto AR viewer");
    EXPECT_EQ(rect.SizeDelta().x, orvanto + 30) << "no resize until enabled again";
    // Switching the box off and on enables the scaler again, which now measures the longer text.
    box.SetActive(false);
    box.SetActive(true);
    EXPECT_EQ(rect.SizeDelta().x, label.PreferredWidth() + 30);
    EXPECT_EQ(versionText.GetText(), "Orvanto AR - " + Platform::Application::Version());
}

} // namespace
