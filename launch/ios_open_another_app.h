#pragma once

#include "launch/base_open_another_app.h"

#include <string>

namespace Orvanto::CrossPlatformUtils {

// Opens an iOS app by its URL scheme, handing it the viewer's data folder:
// "<scheme>:?path=<persistent data folder>". When that fails, or when the scene time has not
// moved on by more than a second while it was opened, the app's App Store page is opened too.
class IOs_OpenAnotherApp : public Base_OpenAnotherApp {
public:
    // The Orvanto main app's App Store page.
    static constexpr const char* k_DefaultAppStoreUrl = "https://apps.apple.com/app/orvanto-presenter/id1642201234";

    explicit IOs_OpenAnotherApp(std::string path, std::string appStoreUrl = k_DefaultAppStoreUrl)
        : Base_OpenAnotherApp(std::move(path)), m_AppStoreUrl(std::move(appStoreUrl)) {}

    void OpenAnotherApp() override;

    const std::string& AppStoreUrl() const { return m_AppStoreUrl; }

protected:
    // Seconds since the current scene was loaded.
    virtual double TimeSinceLevelLoad() const;

private:
    std::string m_AppStoreUrl;
};

} // namespace Orvanto::CrossPlatformUtils
