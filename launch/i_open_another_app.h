#pragma once

#include <string>

namespace Orvanto::CrossPlatformUtils {

// Opens another app through the operating system. Main thread only.
class IOpenAnotherApp {
public:
    virtual ~IOpenAnotherApp() = default;

    // What to open: an Android package name, an iOS URL scheme or a Windows program path.
    virtual const std::string& Path() const = 0;
    // Opens it (or the app's store page where the platform falls back to one); returns at once.
    virtual void OpenAnotherApp() = 0;
};

} // namespace Orvanto::CrossPlatformUtils
