#pragma once

// An on-screen copy of the log: every message logged on the main thread while the component is
// enabled is appended to its label as " \n <date and time> - <text>", with " \n - <stack trace>"
// after it when the message carries one. The label grows without limit. Main thread only.

#include "platform/log/log.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

#include <string>

namespace Platform {
class ComponentRegistry;
class Text;
} // namespace Platform

class MyLog : public Platform::Component {
public:
    // The registered component, found again (and cleared) after it was destroyed; null with an
    // error logged when the scene has no active MyLog.
    static MyLog* instance();

    void Init();
    void OnEnable() override;
    void OnDisable() override;

    void HandleLog(const std::string& logString, const std::string& stackTrace, Platform::LogLevel level);
    static void Log(const std::string& text);

    // The local date and time as the log lines show it ("1/5/2026 10:00:00 AM").
    static std::string Now();

    // Type "MyLog": operation "Log" (string).
    static void Register(Platform::ComponentRegistry& registry);

private:
    // The registered component, or one found in the scene; `reportMissing` logs the error when none is.
    static MyLog* Find(bool reportMissing);
    void Append(const std::string& entry);

    Platform::Ref<Platform::Text> m_Log;
    Platform::LogListenerId m_Listener = 0;

    static Platform::Ref<MyLog> myLog;
};
