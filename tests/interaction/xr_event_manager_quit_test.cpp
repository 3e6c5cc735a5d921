#include "interaction/xr_event_manager.h"

#include "interaction/xr_event_thrower.h"
#include "tests/interaction/interaction_fixture.h"

#include <gmock/gmock.h>

// The quit flag of the manager's single-instance base is never cleared, so this case has its own
// process.

namespace Orvanto::XR::EventSystem {
namespace {

using ::testing::ElementsAre;

class Quit : public Orvanto::Testing::InteractionTest {};

TEST_F(Quit, OnceQuittingWithNoManagerLeftEventsAreDroppedAndNoManagerIsMade) {
    auto& remote = GetScene().CreateObject("Remote").AddComponent<XrEventThrower>();
    remote.ThrowEvent("Before");
    GetRuntime().BroadcastQuit();
    remote.ThrowEvent("WhileTheManagerLives"); // the registered manager is still returned
    GetScene().DestroyImmediate(*GetScene().Find("XrEventManager"));
    remote.ThrowEvent("After");
    EXPECT_THAT(m_Bus.events,
                ElementsAre("Before layer=0 bool=0 from=Remote", "WhileTheManagerLives layer=0 bool=0 from=Remote"));
    EXPECT_EQ(GetScene().Find("XrEventManager"), nullptr);
    EXPECT_TRUE(m_Log.Lines().empty());
}

} // namespace
} // namespace Orvanto::XR::EventSystem
