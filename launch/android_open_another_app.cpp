/*
 * Starts another package through the Java bridge and falls back to its store page when that does
 * not work. OpenAnotherApp fetches the activity, the package manager and the launch intent in that
 * order, because each call needs an earlier result. BridgeHandle objects hold the three, and their
 * scope closes before the fallback begins.
 */
#include "launch/android_open_another_app.h"

#include "platform/app/application.h"
#include "platform/device/android_bridge.h"
#include "platform/log/log.h"

#include <fmt/format.h>

#include <exception>

namespace Orvanto::CrossPlatformUtils {

namespace {

using Platform::Android::IJavaBridge;
using Platform::Android::JavaObject;

// Gives its handle back to the bridge when it goes, whichever way the call ends.
class BridgeHandle {
public:
    explicit BridgeHandle(IJavaBridge& bridge) : m_Bridge(bridge) {}
    ~BridgeHandle() { m_Bridge.Release(m_Object); }
    // A copy would release the same bridge object a second time.
    BridgeHandle(const BridgeHandle&) = delete;
    BridgeHandle& operator=(const BridgeHandle&) = delete;

    BridgeHandle& operator=(JavaObject object) {
        // The object held so far is given back first, otherwise its handle would be lost on
        // reassignment.
        m_Bridge.Release(m_Object);
        m_Object = std::move(object);
        return *this;
    }
    const JavaObject& Get() const { return m_Object; }

private:
    IJavaBridge& m_Bridge;
    JavaObject m_Object;
};

} // namespace

void Android_OpenAnotherApp::OpenAnotherApp() {
    IJavaBridge& bridge = Platform::Android::Bridge();
    bool started = false;
    {
        BridgeHandle activity(bridge);
        BridgeHandle packageManager(bridge);
        BridgeHandle intent(bridge);
        try {
            activity = bridge.CurrentActivity();
            packageManager = bridge.GetPackageManager(activity.Get());
            intent = bridge.GetLaunchIntentForPackage(packageManager.Get(), Path());
            // A null intent raises no exception; started simply stays false and the store page
            // follows.
            if (intent.Get()) {
                bridge.StartActivity(activity.Get(), intent.Get());
                // Set only once StartActivity has returned, so an exception from it also leads to
                // the store page.
                started = true;
            }
        } catch (const Platform::Android::JavaException&) {
            // Not reachable or not installed: the store page below.
        }
    }
    if (started) return;

    // fmt::runtime puts off checking the format until this call, and a malformed one would throw
    // here, outside the try below.
    const std::string link = fmt::format(fmt::runtime(k_StoreUrlFormat), Path());
    Platform::Log::Error("Opening URL: " + link);
    try {
        Platform::Application::OpenURL(link);
    } catch (const std::exception& e) {
        Platform::Log::Error(std::string("<color=red>") + e.what() + "</color>");
    }
}

} // namespace Orvanto::CrossPlatformUtils
