#pragma once

#include "core/singleton.h"
#include "launch/i_open_another_app.h"

#include <memory>
#include <string>

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto::CrossPlatformUtils {

// The scene's app launcher for screen controls: picks the launcher of the running platform
// (Windows: a program; Android: a package; none elsewhere, iOS included) from the author-set
// paths when it is created and on CreateComponent(), and opens it on OpenApp(). Main thread only.
class OpenAnotherApp : public Singleton<OpenAnotherApp> {
public:
    // Creation step: the single-instance step, then the launcher.
    void Awake() override;

    // Makes the launcher again, e.g. after the paths changed.
    void CreateComponent();
    // Opens the other app; nothing without a launcher.
    void OpenApp();
    // The launcher for the running platform with its path, or null.
    std::unique_ptr<IOpenAnotherApp> CreatePlatformInstance();

    const std::string& WindowsAppPath() const { return m_WindowsAppPath; }
    void SetWindowsAppPath(std::string path) { m_WindowsAppPath = std::move(path); }
    const std::string& AndroidAppPath() const { return m_AndroidAppPath; }
    void SetAndroidAppPath(std::string path) { m_AndroidAppPath = std::move(path); }

    // The launcher in use, or null (for tests and tools).
    const IOpenAnotherApp* Launcher() const { return m_OpenAnotherApp.get(); }

    // Registers "OpenAnotherApp" with its two paths and its commands.
    static void Register(Platform::ComponentRegistry& registry);

private:
    std::string GetPlatformAppPath(const std::string& winPath, const std::string& androidPath) const;

    std::string m_WindowsAppPath;
    std::string m_AndroidAppPath;
    std::unique_ptr<IOpenAnotherApp> m_OpenAnotherApp;
};

} // namespace Orvanto::CrossPlatformUtils
