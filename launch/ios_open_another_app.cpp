#include "launch/ios_open_another_app.h"

#include "platform/app/application.h"
#include "platform/app/frame_clock.h"
#include "platform/log/log.h"

#include <exception>

namespace Orvanto::CrossPlatformUtils {

double IOs_OpenAnotherApp::TimeSinceLevelLoad() const { return Platform::FrameClock::Instance().TimeSinceLevelLoad(); }

void IOs_OpenAnotherApp::OpenAnotherApp() {
    const double before = TimeSinceLevelLoad();
    bool failed = false;
    try {
        Platform::Application::OpenURL(Path() + ":?path=" + Platform::Application::PersistentDataPath());
    } catch (const std::exception&) {
        failed = true;
    }
    if (!failed && TimeSinceLevelLoad() - before > 1.0) return;
    try {
        Platform::Application::OpenURL(m_AppStoreUrl);
    } catch (const std::exception& e) {
        Platform::Log::Error(std::string("<color=red>") + e.what() + "</color>");
    }
}

} // namespace Orvanto::CrossPlatformUtils
