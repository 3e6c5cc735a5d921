#pragma once

#include "launch/i_open_another_app.h"

#include <string>

namespace Orvanto::CrossPlatformUtils {

// Holds the path; opening does nothing. The platform launchers override OpenAnotherApp only.
class Base_OpenAnotherApp : public IOpenAnotherApp {
public:
    explicit Base_OpenAnotherApp(std::string path);

    const std::string& Path() const override;
    void OpenAnotherApp() override;

protected:
    void SetPath(std::string path) { m_Path = std::move(path); }

private:
    std::string m_Path;
};

} // namespace Orvanto::CrossPlatformUtils
