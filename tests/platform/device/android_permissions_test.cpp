/*
 * Polls the simulated Android permissions in repeated passes and checks in which pass access
 * appears, how many requests were counted and which journal lines they left. Policies, request
 * counts, the journal and the frame clock are shared by the whole process, so the fixture resets
 * them before and after each test. A test sets its policies first, then alternates looks and
 * requests, moving the frame clock by hand where a grant depends on time.
 */
#include "platform/device/android_permissions.h"

#include "platform/app/frame_clock.h"
#include "platform/device/device_journal.h"
#include "platform/device/device_simulation.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Platform;
using Platform::Android::Permission;
using Platform::Android::PermissionPolicy;

namespace {

class PermissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDeviceSimulation();
        FrameClock::Instance().Reset();
    }
    void TearDown() override { SetUp(); }
};

// One immediate-mode GUI pass of the start-up check: look at each permission, request the missing
// ones; true when all were granted when looked at.
bool GuiPass(const std::vector<const char*>& permissions) {
    // There is no early exit, so one pass requests every missing permission. The look comes before
    // the request, so even a request that is granted at once leaves this pass false.
    bool all = true;
    for (const char* p : permissions) {
        if (!Permission::HasUserAuthorizedPermission(p)) {
            Permission::RequestUserPermission(p);
            all = false;
        }
    }
    return all;
}

const std::vector<const char*> k_StartUp = {Permission::ExternalStorageRead, Permission::ExternalStorageWrite,
                                            Permission::FineLocation};

} // namespace

TEST_F(PermissionTest, PoliciesOverGuiPasses) {
    struct Case {
        const char* Name;
        PermissionPolicy Location;
        int FirstGrantedPass; // 0: never within the passes looked at
    } cases[] = {
        {"granted already", PermissionPolicy::Granted(), 1},
        {"granted on the first request", PermissionPolicy::AfterRequests(1), 2},
        {"granted after three requests", PermissionPolicy::AfterRequests(3), 4},
        {"denied", PermissionPolicy::Denied(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Counts and journal lines would otherwise add up from case to case and break the exact
        // comparisons below.
        ResetDeviceSimulation();
        Permission::SetDefaultPolicy(PermissionPolicy::Granted());
        Permission::SetPolicy(Permission::FineLocation, c.Location);
        int granted = 0;
        // The loop ends at the first pass that finds everything granted. With AfterRequests(3),
        // passes 1 to 3 each make a request and pass 4 succeeds; a denied permission uses up all 8
        // passes and leaves 0.
        for (int pass = 1; pass <= 8 && granted == 0; ++pass) {
            if (GuiPass(k_StartUp)) granted = pass;
        }
        EXPECT_EQ(granted, c.FirstGrantedPass);
        // Only the missing permission was requested, once per pass that found it missing.
        const int expectedRequests = c.FirstGrantedPass == 0 ? 8 : c.FirstGrantedPass - 1;
        EXPECT_EQ(Permission::RequestCount(Permission::FineLocation), expectedRequests);
        EXPECT_EQ(Permission::RequestCount(Permission::ExternalStorageRead), 0);
        EXPECT_EQ(DeviceJournal::Instance().Count("RequestPermission"), static_cast<std::size_t>(expectedRequests));
    }
}

TEST_F(PermissionTest, GrantedAfterADelayOfFrameTime) {
    Permission::SetPolicy(Permission::Camera, PermissionPolicy::AfterSeconds(1.0f));
    FrameClock::Instance().Advance(5.0f); // time before the request does not count
    EXPECT_FALSE(Permission::HasUserAuthorizedPermission(Permission::Camera));
    Permission::RequestUserPermission(Permission::Camera);
    FrameClock::Instance().Advance(0.5f);
    EXPECT_FALSE(Permission::HasUserAuthorizedPermission(Permission::Camera));
    // The two half seconds make exactly 1.0 s since the request, so the limit itself already
    // counts as granted.
    FrameClock::Instance().Advance(0.5f);
    EXPECT_TRUE(Permission::HasUserAuthorizedPermission(Permission::Camera));
}

TEST_F(PermissionTest, DefaultDeviceGrantsOnTheFirstRequestAndTheJournalKeepsTheOrder) {
    EXPECT_FALSE(GuiPass(k_StartUp));
    EXPECT_TRUE(GuiPass(k_StartUp));
    // Three lines, not six: the second pass found nothing missing and so requested nothing.
    EXPECT_EQ(DeviceJournal::Instance().Lines(),
              (std::vector<std::string>{"permission requested: android.permission.READ_EXTERNAL_STORAGE",
                                        "permission requested: android.permission.WRITE_EXTERNAL_STORAGE",
                                        "permission requested: android.permission.ACCESS_FINE_LOCATION"}));
}
