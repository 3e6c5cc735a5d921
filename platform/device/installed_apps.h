#pragma once

#include <string_view>

namespace Platform {

// Which other apps the simulated device has. An app is known to Android by its package (the
// package manager gives a launch intent for it) and to iOS by the URL scheme it answers to
// (opening "scheme:..." succeeds). Main thread only.
class InstalledApps {
public:
    // Installs or removes the app: both its Android package and its URL scheme. Either may be
    // empty to leave that side alone.
    static void SetInstalled(std::string_view androidPackage, std::string_view urlScheme, bool installed);
};

} // namespace Platform
