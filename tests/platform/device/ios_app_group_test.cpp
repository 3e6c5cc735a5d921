/*
 * Checks how app group identifiers turn into folders below a simulated device root. The fixture
 * points the Application at a profile rooted in a temporary folder, and TearDown resets that
 * process-wide state so that it does not reach the next test. The one test takes valid identifiers
 * first, because the later checks reuse the path they gave.
 */
#include "platform/device/ios_app_group.h"

#include "platform/app/application.h"
#include "platform/device/device_simulation.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Platform;
namespace fs = std::filesystem;

namespace {
class AppGroupTest : public ::testing::Test {
protected:
    void Configure(RuntimePlatform platform) {
        DeviceProfile p;
        p.Platform = platform;
        p.DeviceRoot = m_Folder.File("device");
        Application::Configure(p);
    }
    void TearDown() override {
        Application::Reset();
        ResetDeviceSimulation();
    }
    // A folder of its own: a fixed name under /tmp is shared with every other run of this test.
    TestSupport::TempFolder m_Folder;
};
} // namespace

TEST_F(AppGroupTest, SharedContainerOnIosOnly) {
    Configure(RuntimePlatform::IPhonePlayer);
    const std::string a = IOs::AppGroup::SharedContainerPath("group.com.orvanto.shared");
    const std::string b = IOs::AppGroup::SharedContainerPath("group.com.orvanto.other");
    // rfind from position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(a.rfind(Application::DeviceRoot() + "/private/var/mobile/Containers/Shared/AppGroup/", 0), 0u) << a;
    EXPECT_TRUE(fs::is_directory(a));
    EXPECT_NE(a, b);
    // The same group always names the same folder.
    EXPECT_EQ(IOs::AppGroup::SharedContainerPath("group.com.orvanto.shared"), a);

    // "group.../../etc" has the right prefix, but its slashes would lead out of the container
    // folder.
    for (const char* bad : {"", "group.", "com.orvanto.shared", "group.../../etc", "group.a/b"}) {
        EXPECT_EQ(IOs::AppGroup::SharedContainerPath(bad), "") << bad;
    }

    // The second group gave a folder above, so its empty result now comes from this list.
    IOs::AppGroup::SetEntitledGroups(std::vector<std::string>{"group.com.orvanto.shared"});
    EXPECT_EQ(IOs::AppGroup::SharedContainerPath("group.com.orvanto.shared"), a);
    EXPECT_EQ(IOs::AppGroup::SharedContainerPath("group.com.orvanto.other"), "");

    for (auto platform : {RuntimePlatform::Android, RuntimePlatform::WindowsEditor, RuntimePlatform::Other}) {
        Configure(platform);
        EXPECT_EQ(IOs::AppGroup::SharedContainerPath("group.com.orvanto.shared"), "");
    }
}
