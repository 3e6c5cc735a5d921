#include "launch/ios_open_another_app.h"

#include "platform/app/application.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"

#include <exception>

namespace Orvanto::CrossPlatformUtils {

namespace {

void OpenAppStorePage(const std::string& url) {
    try {
        Platform::Application::OpenURL(url);
    } catch (const std::exception& e) {
        Platform::Log::Error(std::string("<color=red>") + e.what() + "</color>");
    }
}

} // namespace

void IOs_OpenAnotherApp::OpenAnotherApp() {
    const int lossesBefore = Platform::Application::FocusLosses();
    try {
        Platform::Application::OpenURL(Path() + ":?path=" + Platform::Application::PersistentDataPath());
    } catch (const std::exception&) {
        OpenAppStorePage(m_AppStoreUrl);
        return;
    }
    // The launcher is often gone by then (made for one return): the call holds its own copy.
    Platform::Runtime::Instance().Invoke(k_TakeOverSeconds, [url = m_AppStoreUrl, lossesBefore] {
        if (Platform::Application::FocusLosses() == lossesBefore) OpenAppStorePage(url);
    });
}

} // namespace Orvanto::CrossPlatformUtils
