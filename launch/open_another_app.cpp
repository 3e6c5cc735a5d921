/*
 * Chooses a launcher for the running platform and forwards the open command to it. Awake and
 * CreateComponent both build it through CreatePlatformInstance, which copies the matching path
 * into it. A path set afterwards therefore has no effect on OpenApp until CreateComponent runs
 * again.
 */
#include "launch/open_another_app.h"

#include "launch/android_open_another_app.h"
#include "launch/windows_open_another_app.h"
#include "platform/app/application.h"
#include "platform/scene/component_registry.h"

namespace Orvanto::CrossPlatformUtils {

namespace {

bool IsWindows(Platform::RuntimePlatform platform) {
    return platform == Platform::RuntimePlatform::WindowsPlayer || platform == Platform::RuntimePlatform::WindowsEditor;
}

} // namespace

void OpenAnotherApp::Awake() {
    // This override replaces the base Awake, so the single-instance step has to be called by name.
    Singleton<OpenAnotherApp>::Awake();
    m_OpenAnotherApp = CreatePlatformInstance();
}

// The assignment destroys the previous launcher, so a pointer obtained earlier from Launcher()
// must not be used afterwards.
void OpenAnotherApp::CreateComponent() { m_OpenAnotherApp = CreatePlatformInstance(); }

void OpenAnotherApp::OpenApp() {
    if (m_OpenAnotherApp) m_OpenAnotherApp->OpenAnotherApp();
}

std::unique_ptr<IOpenAnotherApp> OpenAnotherApp::CreatePlatformInstance() {
    const Platform::RuntimePlatform platform = Platform::Application::GetPlatform();
    std::string path = GetPlatformAppPath(m_WindowsAppPath, m_AndroidAppPath);
    if (IsWindows(platform)) return std::make_unique<Windows_OpenAnotherApp>(std::move(path));
    if (platform == Platform::RuntimePlatform::Android) return std::make_unique<Android_OpenAnotherApp>(std::move(path));
    return nullptr;
}

// Tests the same platforms as CreatePlatformInstance; a new platform needs a branch in both, or
// its launcher gets an empty path.
std::string OpenAnotherApp::GetPlatformAppPath(const std::string& winPath, const std::string& androidPath) const {
    const Platform::RuntimePlatform platform = Platform::Application::GetPlatform();
    if (IsWindows(platform)) return winPath;
    if (platform == Platform::RuntimePlatform::Android) return androidPath;
    return {};
}

void OpenAnotherApp::Register(Platform::ComponentRegistry& registry) {
    registry.Register<OpenAnotherApp>("OpenAnotherApp")
        .Field("m_WindowsAppPath", &OpenAnotherApp::m_WindowsAppPath)
        .Field("m_AndroidAppPath", &OpenAnotherApp::m_AndroidAppPath)
        .Operation("OpenApp", &OpenAnotherApp::OpenApp)
        .Operation("CreateComponent", &OpenAnotherApp::CreateComponent);
}

} // namespace Orvanto::CrossPlatformUtils
