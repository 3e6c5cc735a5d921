#pragma once

#include "launch/base_open_another_app.h"

namespace Orvanto::CrossPlatformUtils {

// Starts the program that Path names, with no arguments; a failed start is logged
// ("[OpenAnotherApp]: Cannot open app (<reason>).") and nothing else happens.
class Windows_OpenAnotherApp : public Base_OpenAnotherApp {
public:
    explicit Windows_OpenAnotherApp(std::string path) : Base_OpenAnotherApp(std::move(path)) {}

    void OpenAnotherApp() override;
};

} // namespace Orvanto::CrossPlatformUtils
