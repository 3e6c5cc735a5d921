#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace Platform::Android {

// A handle to a Java object obtained through the bridge (activity, toast, package manager,
// intent). Empty when the Java side returned null. Release it with IJavaBridge::Release.
struct JavaObject {
    std::string ClassName;
    std::uint64_t Id = 0;
    explicit operator bool() const { return Id != 0; }
};

// An exception thrown on the Java side, surfaced to the caller.
class JavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The part of the Java bridge the viewer uses: the running activity, its UI thread, toasts, the
// package manager and launch intents. Calls from the main thread unless said otherwise.
class IJavaBridge {
public:
    static constexpr int k_ToastLengthShort = 0;
    static constexpr int k_ToastLengthLong = 1;

    virtual ~IJavaBridge() = default;

    // The static field "currentActivity" of the host activity class; empty when none runs.
    virtual JavaObject CurrentActivity() = 0;
    // "runOnUiThread": runs `runnable` later on the activity's UI thread.
    virtual void RunOnUiThread(const JavaObject& activity, std::function<void()> runnable) = 0;
    // Static "makeText" of "android.widget.Toast". UI thread only (throws JavaException elsewhere).
    virtual JavaObject ToastMakeText(const JavaObject& context, std::string_view text, int duration) = 0;
    // "show" of a toast. UI thread only.
    virtual void ToastShow(const JavaObject& toast) = 0;
    // "getPackageManager" of the activity.
    virtual JavaObject GetPackageManager(const JavaObject& activity) = 0;
    // "getLaunchIntentForPackage": empty when the package is not installed.
    virtual JavaObject GetLaunchIntentForPackage(const JavaObject& packageManager, std::string_view packageName) = 0;
    // "startActivity" of the activity with an intent.
    virtual void StartActivity(const JavaObject& activity, const JavaObject& intent) = 0;
    // Gives a handle back; releasing an empty handle does nothing. Any thread.
    virtual void Release(const JavaObject& object) = 0;
};

// The bridge in use; a SimulatedJavaBridge unless the host installed another.
IJavaBridge& Bridge();
void SetBridge(std::shared_ptr<IJavaBridge> bridge);

// A desktop stand-in for the Java side. It has its own UI thread; what it is asked to do is
// recorded in the device journal: a toast shown (from the UI thread, on show), an app opened by
// "startActivity", a Java exception for a failure inside a UI-thread runnable (a real app
// would crash; here the failure is logged as an error and the UI thread goes on).
class SimulatedJavaBridge : public IJavaBridge {
public:
    SimulatedJavaBridge();
    ~SimulatedJavaBridge() override;

    JavaObject CurrentActivity() override;
    void RunOnUiThread(const JavaObject& activity, std::function<void()> runnable) override;
    JavaObject ToastMakeText(const JavaObject& context, std::string_view text, int duration) override;
    void ToastShow(const JavaObject& toast) override;
    JavaObject GetPackageManager(const JavaObject& activity) override;
    JavaObject GetLaunchIntentForPackage(const JavaObject& packageManager, std::string_view packageName) override;
    void StartActivity(const JavaObject& activity, const JavaObject& intent) override;
    void Release(const JavaObject& object) override;

    // Simulation control.
    void SetHasActivity(bool hasActivity);
    void SetInstalledPackages(std::set<std::string> packages);
    void AddInstalledPackage(std::string package);
    void RemoveInstalledPackage(const std::string& package);
    // The package manager then throws for every launch-intent lookup.
    void SetLaunchIntentLookupFails(bool fails);
    // Blocks until the UI thread has run everything posted so far. Any thread but the UI thread.
    void WaitForUiThread();
    // Handles obtained and not yet released.
    std::size_t LiveHandles() const;
    bool IsUiThread() const;

private:
    struct Object {
        std::string ClassName;
        std::string Text; // toast text, or the package of an intent
    };
    JavaObject Make(std::string className, std::string text);
    Object Lookup(const JavaObject& handle, std::string_view expectedClass) const;
    void UiLoop();

    mutable std::mutex m_Mutex;
    std::map<std::uint64_t, Object> m_Objects;
    std::uint64_t m_NextId = 1;
    bool m_HasActivity = true;
    bool m_LookupFails = false;
    std::set<std::string> m_Installed;

    std::condition_variable m_UiWake;
    std::condition_variable m_UiIdle;
    std::deque<std::function<void()>> m_UiQueue;
    bool m_UiBusy = false;
    bool m_Stopping = false;
    std::thread m_UiThread;
};

} // namespace Platform::Android
