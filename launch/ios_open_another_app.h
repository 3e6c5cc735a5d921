#pragma once

#include "launch/base_open_another_app.h"

#include <string>

namespace Orvanto::CrossPlatformUtils {

// Opens an iOS app by its URL scheme, handing it the viewer's data folder:
// "<scheme>:?path=<persistent data folder>". The call returns at once, before the other app
// comes to the front, so the outcome is looked at again a second later: the App Store page is
// opened when the URL failed at once, or when the viewer still had not lost focus by then (the
// other app did not take over).
class IOs_OpenAnotherApp : public Base_OpenAnotherApp {
public:
    // The Orvanto main app's App Store page.
    static constexpr const char* k_DefaultAppStoreUrl = "https://apps.apple.com/app/orvanto-presenter/id1642201234";
    // How long the other app has to take over.
    static constexpr float k_TakeOverSeconds = 1.0f;

    explicit IOs_OpenAnotherApp(std::string path, std::string appStoreUrl = k_DefaultAppStoreUrl)
        : Base_OpenAnotherApp(std::move(path)), m_AppStoreUrl(std::move(appStoreUrl)) {}

    // Main thread; the later look is a delayed call of the scene runtime, so frames must run.
    void OpenAnotherApp() override;

    const std::string& AppStoreUrl() const { return m_AppStoreUrl; }

private:
    std::string m_AppStoreUrl;
};

} // namespace Orvanto::CrossPlatformUtils
