/*
 * Keeps the Java bridge shared by the whole process, and a simulated bridge that plays the Java
 * side with a table of numbered objects and a thread of its own. Methods that use a handle look it
 * up in that table and throw JavaException when it does not fit. Runnables travel through a queue
 * from the caller to the UI thread, the one thread that may make and show toasts. m_Mutex guards
 * the table, the queue and the simulation switches; it is not recursive, so methods let go of it
 * before they call Make or Lookup.
 */
#include "platform/device/android_bridge.h"

#include "platform/app/device_journal.h"
#include "platform/async/in_flight.h"
#include "platform/log/log.h"

#include <memory>

namespace Platform::Android {

namespace {

constexpr const char* k_ActivityClass = "android.app.Activity";
constexpr const char* k_ToastClass = "android.widget.Toast";
constexpr const char* k_PackageManagerClass = "android.content.pm.PackageManager";
constexpr const char* k_IntentClass = "android.content.Intent";

std::mutex g_bridgeMutex;
std::shared_ptr<IJavaBridge> g_bridge;

} // namespace

// The simulated bridge is created on first use, and again after SetBridge was given null.
IJavaBridge& Bridge() {
    std::lock_guard lock(g_bridgeMutex);
    if (!g_bridge) {
        g_bridge = std::make_shared<SimulatedJavaBridge>();
    }
    return *g_bridge;
}

// Dropping the last reference destroys the previous bridge while g_bridgeMutex is held. The
// simulated one joins its UI thread then, so no runnable that calls Bridge() may still be pending.
void SetBridge(std::shared_ptr<IJavaBridge> bridge) {
    std::lock_guard lock(g_bridgeMutex);
    g_bridge = std::move(bridge);
}

// The thread enters UiLoop at once and uses the mutex, queue and flags, so m_UiThread has to stay
// the last member declared.
SimulatedJavaBridge::SimulatedJavaBridge() : m_UiThread([this] { UiLoop(); }) {}

// The flag is set under the mutex so that UiLoop cannot miss it between testing its condition and
// falling asleep. The lock must be gone before the join, because UiLoop needs it to return; a
// runnable already started is waited for.
SimulatedJavaBridge::~SimulatedJavaBridge() {
    {
        std::lock_guard lock(m_Mutex);
        m_Stopping = true;
    }
    m_UiWake.notify_all();
    m_UiThread.join();
}

// Runs one runnable at a time in posting order. The lock is dropped around the runnable so that it
// can call the bridge and post more work.
void SimulatedJavaBridge::UiLoop() {
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_UiWake.wait(lock, [this] { return m_Stopping || !m_UiQueue.empty(); });
        if (m_Stopping) {
            return; // the app is going away: work not yet started is dropped, as on the device
        }
        auto runnable = std::move(m_UiQueue.front());
        m_UiQueue.pop_front();
        // Set before unlocking: the runnable has left the queue, and WaitForUiThread would
        // otherwise take the empty queue for idle.
        m_UiBusy = true;
        lock.unlock();
        // An exception that escaped the thread function would terminate the process.
        try {
            runnable();
        } catch (const std::exception& e) {
            DeviceJournal::Instance().Record("JavaException", e.what());
            Log::Error(std::string("Exception on the Android UI thread: ") + e.what());
        }
        lock.lock();
        m_UiBusy = false;
        m_UiIdle.notify_all();
    }
}

// Ids count up from 1 and are not reused, since 0 marks the empty handle. The class name is copied
// into the table before it is moved into the handle.
JavaObject SimulatedJavaBridge::Make(std::string className, std::string text) {
    std::lock_guard lock(m_Mutex);
    const std::uint64_t id = m_NextId++;
    m_Objects[id] = Object{className, std::move(text)};
    return JavaObject{std::move(className), id};
}

// Returns a copy, because another thread may erase the entry as soon as the lock is released.
SimulatedJavaBridge::Object SimulatedJavaBridge::Lookup(const JavaObject& handle, std::string_view expectedClass) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_Objects.find(handle.Id);
    if (!handle || it == m_Objects.end()) {
        throw JavaException("java.lang.NullPointerException: " + std::string(expectedClass) + " handle is null or released");
    }
    if (it->second.ClassName != expectedClass) {
        throw JavaException("java.lang.ClassCastException: " + it->second.ClassName + " is not " + std::string(expectedClass));
    }
    return it->second;
}

// Each successful call adds a new table entry that needs its own Release.
JavaObject SimulatedJavaBridge::CurrentActivity() {
    {
        std::lock_guard lock(m_Mutex);
        if (!m_HasActivity) {
            return {};
        }
    }
    return Make(k_ActivityClass, {});
}

// The handle is checked on the calling thread, so a bad activity throws to the caller and nothing
// is queued.
void SimulatedJavaBridge::RunOnUiThread(const JavaObject& activity, std::function<void()> runnable) {
    Lookup(activity, k_ActivityClass);
    // Counted as work in flight until it has run, so a host that runs until idle sees its toast.
    auto running = std::make_shared<InFlight::Token>(InFlight::Begin("android ui thread runnable"));
    {
        std::lock_guard lock(m_Mutex);
        m_UiQueue.push_back([runnable = std::move(runnable), running] {
            runnable();
            running->Release();
        });
    }
    m_UiWake.notify_all();
}

JavaObject SimulatedJavaBridge::ToastMakeText(const JavaObject& context, std::string_view text, int duration) {
    if (!IsUiThread()) {
        throw JavaException("java.lang.RuntimeException: Can't toast on a thread that has not called Looper.prepare()");
    }
    Lookup(context, k_ActivityClass);
    if (duration != k_ToastLengthShort && duration != k_ToastLengthLong) {
        throw JavaException("java.lang.IllegalArgumentException: toast duration " + std::to_string(duration));
    }
    return Make(k_ToastClass, std::string(text));
}

void SimulatedJavaBridge::ToastShow(const JavaObject& toast) {
    if (!IsUiThread()) {
        throw JavaException("java.lang.RuntimeException: Can't toast on a thread that has not called Looper.prepare()");
    }
    const Object object = Lookup(toast, k_ToastClass);
    DeviceJournal::Instance().Record("Toast", object.Text);
}

JavaObject SimulatedJavaBridge::GetPackageManager(const JavaObject& activity) {
    Lookup(activity, k_ActivityClass);
    return Make(k_PackageManagerClass, {});
}

// The lock covers just the switch and the set, as Make locks again. The intent keeps the package
// name as its text, which StartActivity later writes to the journal.
JavaObject SimulatedJavaBridge::GetLaunchIntentForPackage(const JavaObject& packageManager, std::string_view packageName) {
    Lookup(packageManager, k_PackageManagerClass);
    bool installed = false;
    {
        std::lock_guard lock(m_Mutex);
        if (m_LookupFails) {
            throw JavaException("android.os.DeadObjectException: package manager not reachable");
        }
        installed = m_Installed.contains(std::string(packageName));
    }
    return installed ? Make(k_IntentClass, std::string(packageName)) : JavaObject{};
}

void SimulatedJavaBridge::StartActivity(const JavaObject& activity, const JavaObject& intent) {
    Lookup(activity, k_ActivityClass);
    const Object object = Lookup(intent, k_IntentClass);
    DeviceJournal::Instance().Record("StartActivity", object.Text);
}

// Releasing the same handle twice does nothing the second time; using it afterwards makes Lookup
// throw.
void SimulatedJavaBridge::Release(const JavaObject& object) {
    if (!object) {
        return;
    }
    std::lock_guard lock(m_Mutex);
    m_Objects.erase(object.Id);
}

void SimulatedJavaBridge::SetHasActivity(bool hasActivity) {
    std::lock_guard lock(m_Mutex);
    m_HasActivity = hasActivity;
}

void SimulatedJavaBridge::SetInstalledPackages(std::set<std::string> packages) {
    std::lock_guard lock(m_Mutex);
    m_Installed = std::move(packages);
}

void SimulatedJavaBridge::AddInstalledPackage(std::string package) {
    std::lock_guard lock(m_Mutex);
    m_Installed.insert(std::move(package));
}

void SimulatedJavaBridge::RemoveInstalledPackage(const std::string& package) {
    std::lock_guard lock(m_Mutex);
    m_Installed.erase(package);
}

void SimulatedJavaBridge::SetLaunchIntentLookupFails(bool fails) {
    std::lock_guard lock(m_Mutex);
    m_LookupFails = fails;
}

// Work posted during the wait prolongs it. On the UI thread it would never return, since m_UiBusy
// stays true while the caller runs.
void SimulatedJavaBridge::WaitForUiThread() {
    std::unique_lock lock(m_Mutex);
    m_UiIdle.wait(lock, [this] { return m_UiQueue.empty() && !m_UiBusy; });
}

std::size_t SimulatedJavaBridge::LiveHandles() const {
    std::lock_guard lock(m_Mutex);
    return m_Objects.size();
}

bool SimulatedJavaBridge::IsUiThread() const { return std::this_thread::get_id() == m_UiThread.get_id(); }

} // namespace Platform::Android
