/*
 * Drives the Java bridge against its simulation: toasts on the UI thread, launching other apps,
 * and Java failures that arrive as C++ exceptions. Calls go through Bridge(), sim() sets the
 * conditions and counts live handles, and DeviceJournal tells what the device did. This state is
 * global, so the fixture resets it around each test. UI-thread work is only queued, so a test that
 * shows toasts calls WaitForUiThread before it reads the results.
 */
#include "platform/device/android_bridge.h"

#include "platform/device/device_journal.h"
#include "platform/device/device_simulation.h"
#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Platform;
using namespace Platform::Android;

namespace {

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDeviceSimulation(); }
    void TearDown() override { ResetDeviceSimulation(); }
    SimulatedJavaBridge& sim() { return *SimulatedBridge(); }
};

// The toast sequence of the Android tracker: activity, then on its UI thread make-text and show.
void ShowToast(const std::string& message) {
    IJavaBridge& bridge = Bridge();
    JavaObject activity = bridge.CurrentActivity();
    if (!activity) return;
    // The task may run after ShowToast has returned, so activity and message are captured by
    // value. The task also releases both handles: releasing activity right after this call could
    // invalidate it before the task uses it.
    bridge.RunOnUiThread(activity, [&bridge, activity, message] {
        JavaObject toast = bridge.ToastMakeText(activity, message, IJavaBridge::k_ToastLengthShort);
        bridge.ToastShow(toast);
        bridge.Release(toast);
        bridge.Release(activity);
    });
}

} // namespace

TEST_F(BridgeTest, ToastIsShownOnTheUiThreadAndRecorded) {
    ShowToast("Camera permission is needed to run this application.");
    sim().WaitForUiThread();
    const auto entries = DeviceJournal::Instance().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Line(), "toast shown: Camera permission is needed to run this application.");
    EXPECT_FALSE(entries[0].OnMainThread);
    // The wait above matters here as well, because the task releases its handles after showing the
    // toast.
    EXPECT_EQ(sim().LiveHandles(), 0u);
}

TEST_F(BridgeTest, NoActivityMeansNoToast) {
    sim().SetHasActivity(false);
    ShowToast("x");
    sim().WaitForUiThread();
    EXPECT_TRUE(DeviceJournal::Instance().Lines().empty());
}

TEST_F(BridgeTest, ToastOffTheUiThreadFailsLikeTheDevice) {
    JavaObject activity = Bridge().CurrentActivity();
    // The test's own thread is not the UI thread, and that alone makes the call fail.
    EXPECT_THROW(Bridge().ToastMakeText(activity, "x", 0), JavaException);

    // A failure inside a UI-thread task is recorded and logged; the UI thread keeps working.
    ScopedLogCapture capture;
    // This time the thread is right and the length 7 is what gets refused.
    Bridge().RunOnUiThread(activity, [activity] { Bridge().ToastMakeText(activity, "x", 7); });
    ShowToast("after");
    sim().WaitForUiThread();
    // Only the failure inside the task is recorded. The one caught by EXPECT_THROW above adds no
    // entry, or the count would be 2.
    EXPECT_EQ(DeviceJournal::Instance().Count("JavaException"), 1u);
    EXPECT_EQ(DeviceJournal::Instance().Details("Toast"), (std::vector<std::string>{"after"}));
    EXPECT_TRUE(capture.Contains("IllegalArgumentException"));
}

TEST_F(BridgeTest, LaunchIntentsForInstalledPackagesOnly) {
    sim().SetInstalledPackages({"com.orvanto.main"});
    IJavaBridge& bridge = Bridge();
    JavaObject activity = bridge.CurrentActivity();
    JavaObject pm = bridge.GetPackageManager(activity);

    JavaObject missing = bridge.GetLaunchIntentForPackage(pm, "com.orvanto.absent");
    // A package that is not installed gives an empty handle, not an exception, so callers must
    // test the result before StartActivity.
    EXPECT_FALSE(missing);
    JavaObject intent = bridge.GetLaunchIntentForPackage(pm, "com.orvanto.main");
    ASSERT_TRUE(intent);
    bridge.StartActivity(activity, intent);
    EXPECT_EQ(DeviceJournal::Instance().Lines(), (std::vector<std::string>{"app opened: com.orvanto.main"}));

    // Wrong or released handles are Java errors, not crashes.
    EXPECT_THROW(bridge.StartActivity(activity, pm), JavaException);
    bridge.Release(intent);
    EXPECT_THROW(bridge.StartActivity(activity, intent), JavaException);

    // Makes the lookup throw even for an installed package, so callers have to handle both an
    // empty handle and an exception.
    sim().SetLaunchIntentLookupFails(true);
    EXPECT_THROW(bridge.GetLaunchIntentForPackage(pm, "com.orvanto.main"), JavaException);

    bridge.Release(pm);
    bridge.Release(activity);
    // This handle is empty. Releasing it is allowed and leaves the count of live handles correct.
    bridge.Release(missing);
    EXPECT_EQ(sim().LiveHandles(), 0u);
}

TEST_F(BridgeTest, ToastsFromManyCallsKeepTheirOrder) {
    // All 20 tasks are queued without waiting in between, so the UI thread may already be running
    // early ones while later ones arrive.
    for (int i = 0; i < 20; ++i) ShowToast("t" + std::to_string(i));
    sim().WaitForUiThread();
    const auto shown = DeviceJournal::Instance().Details("Toast");
    ASSERT_EQ(shown.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(shown[i], "t" + std::to_string(i));
}
