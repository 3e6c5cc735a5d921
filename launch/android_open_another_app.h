#pragma once

#include "launch/base_open_another_app.h"

namespace Orvanto::CrossPlatformUtils {

// Launches an installed Android package through the Java bridge (the running activity, its
// package manager, the package's launch intent, "startActivity"); when the package has no launch
// intent or the bridge fails, opens its Play Store page "market://details?id=<package>" instead.
// Every bridge handle obtained is released, on every path.
class Android_OpenAnotherApp : public Base_OpenAnotherApp {
public:
    static constexpr const char* k_StoreUrlFormat = "market://details?id={0}";

    explicit Android_OpenAnotherApp(std::string path) : Base_OpenAnotherApp(std::move(path)) {}

    void OpenAnotherApp() override;
};

} // namespace Orvanto::CrossPlatformUtils
