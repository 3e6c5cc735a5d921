/*
 * Feeds finger events, whole touch frames and clicks into Input and checks what each frame then
 * reports as touches and as mouse buttons. Events are gathered until AdvanceFrame turns them into
 * the state that the queries read, so each test sends its events, advances and then looks. Input
 * keeps its state in static members shared by all tests, which is why the fixture resets it before
 * and after each one.
 */
#include "platform/input/input.h"

#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace Platform {
namespace {

class InputTest : public ::testing::Test {
protected:
    // One test switches the mouse simulation off and does not switch it on again, so the tests
    // after it rely on this reset.
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }

    // The phases of the current frame in touch order, so that a single comparison checks the
    // number of touches, their order and their phases.
    static std::vector<TouchPhase> Phases() {
        std::vector<TouchPhase> phases;
        for (const auto& t : Input::Touches()) phases.push_back(t.Phase);
        return phases;
    }
};

using P = TouchPhase;

TEST_F(InputTest, FingerEventsBecomePhasesAndDeltasFrameByFrame) {
    Input::TouchDown(7, {100, 200});
    Input::AdvanceFrame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0), (Touch{7, {100, 200}, {0, 0}, P::Began}));

    Input::AdvanceFrame();
    EXPECT_EQ(Input::GetTouch(0), (Touch{7, {100, 200}, {0, 0}, P::Stationary}));

    Input::TouchMove(7, {110, 190});
    Input::TouchMove(7, {130, 180}); // several moves within a frame add up
    Input::AdvanceFrame();
    // The delta covers the whole frame, from (100, 200) to (130, 180), and not just the last move
    // of (20, -10).
    EXPECT_EQ(Input::GetTouch(0), (Touch{7, {130, 180}, {30, -20}, P::Moved}));

    Input::TouchUp(7);
    Input::AdvanceFrame();
    // A lifted finger is still listed for one frame, at its last position and with no delta, and
    // is gone in the next.
    EXPECT_EQ(Input::GetTouch(0), (Touch{7, {130, 180}, {0, 0}, P::Ended}));

    Input::AdvanceFrame();
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(InputTest, ATapBetweenTwoFramesIsSeenAsBeganThenEnded) {
    Input::TouchDown(0, {5, 5});
    // Down and up arrive before the same AdvanceFrame. The up is held back one frame, since a
    // touch has one phase per frame and the Began would otherwise be lost.
    Input::TouchUp(0);
    Input::AdvanceFrame();
    EXPECT_EQ(Phases(), std::vector<P>{P::Began});
    Input::AdvanceFrame();
    EXPECT_EQ(Phases(), std::vector<P>{P::Ended});
    Input::AdvanceFrame();
    EXPECT_TRUE(Phases().empty());
}

TEST_F(InputTest, TwoFingersKeepTheirOrderAndOwnPhases) {
    Input::TouchDown(1, {0, 0});
    Input::AdvanceFrame();
    Input::TouchDown(2, {50, 50});
    Input::TouchMove(1, {10, 0});
    Input::AdvanceFrame();
    EXPECT_EQ(Phases(), (std::vector<P>{P::Moved, P::Began}));
    Input::TouchCancel(1);
    Input::AdvanceFrame();
    EXPECT_EQ(Phases(), (std::vector<P>{P::Canceled, P::Stationary}));
    Input::AdvanceFrame();
    ASSERT_EQ(Input::TouchCount(), 1);
    // The index is a place in the list, not a finger: once finger 1 has gone, finger 2 moves from
    // index 1 to index 0.
    EXPECT_EQ(Input::GetTouch(0).FingerId, 2);
}

TEST_F(InputTest, WrongFingerEventsAreRefusedWithAnErrorAndChangeNothing) {
    // Must exist before the refused calls so that their messages reach its sink.
    ScopedLogCapture capture;
    EXPECT_FALSE(Input::TouchMove(3, {1, 1}));
    EXPECT_FALSE(Input::TouchUp(3));
    EXPECT_TRUE(Input::TouchDown(3, {1, 1}));
    EXPECT_FALSE(Input::TouchDown(3, {9, 9}));
    Input::AdvanceFrame();
    // The second press at (9, 9) left no trace: the finger is still at (1, 1) and its phase is
    // Began.
    EXPECT_EQ(Input::GetTouch(0), (Touch{3, {1, 1}, {0, 0}, P::Began}));
    EXPECT_TRUE(capture.Sink().Contains("Input: move of finger 3, which is not down; ignored"));
    EXPECT_TRUE(capture.Sink().Contains("Input: finger 3 is already down; ignored"));
    EXPECT_THROW(Input::GetTouch(1), std::out_of_range);
    EXPECT_THROW(Input::GetTouch(-1), std::out_of_range);
}

TEST_F(InputTest, SetTouchesGivesTheNextFrameAndHeldFingersCarryOn) {
    // The touches are taken as given, deltas included, without any TouchDown before them.
    Input::SetTouches({{4, {10, 10}, {2, 2}, P::Moved}, {5, {20, 20}, {0, 0}, P::Ended}});
    Input::AdvanceFrame();
    EXPECT_EQ(Phases(), (std::vector<P>{P::Moved, P::Ended}));
    EXPECT_EQ(Input::GetTouch(0).DeltaPosition, glm::vec2(2, 2));
    Input::AdvanceFrame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0), (Touch{4, {10, 10}, {0, 0}, P::Stationary}));
    // Accepted because finger 4 counts as down after the replayed frame, so replayed touches and
    // single events can follow each other.
    EXPECT_TRUE(Input::TouchUp(4));
}

// Unlike a touch tap, which takes two frames, a click reports press and release together, and the
// button does not read as held in that frame.
TEST_F(InputTest, ClickAtPressesAndReleasesWithinOneFrame) {
    Input::ClickAt({300, 400});
    Input::AdvanceFrame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::MousePressPosition(), glm::vec2(300, 400));
    Input::AdvanceFrame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButtonDown(7)) << "unknown buttons read as never pressed";
}

TEST_F(InputTest, TouchZeroDrivesMouseButtonZeroUnlessSimulationIsOff) {
    Input::TouchDown(0, {40, 60});
    Input::AdvanceFrame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::MousePosition(), glm::vec2(40, 60));
    Input::TouchMove(0, {45, 65});
    Input::AdvanceFrame();
    // The press is reported for one frame only, while GetMouseButton stays true until the finger
    // lifts.
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::MousePosition(), glm::vec2(45, 65));
    Input::TouchUp(0);
    Input::AdvanceFrame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));

    Input::SetSimulateMouseWithTouches(false);
    // Finger 0 ended in the frame before, so this is the first touch in the list and would press
    // the button if the simulation were still on.
    Input::TouchDown(1, {1, 1});
    Input::AdvanceFrame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
}

TEST_F(InputTest, ReplayedTouchThatVanishesReleasesTheButton) {
    Input::SetTouches({{0, {1, 1}, {0, 0}, P::Began}});
    Input::AdvanceFrame();
    EXPECT_TRUE(Input::GetMouseButton(0));
    // An empty frame, with no Ended phase for finger 0. The button must come up all the same, or
    // it would stay held after a replay that simply drops a touch.
    Input::SetTouches({});
    Input::AdvanceFrame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
}

} // namespace
} // namespace Platform
