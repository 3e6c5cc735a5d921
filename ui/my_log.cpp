#include "ui/my_log.h"

#include "platform/app/wall_clock.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/ui/text.h"

#include <fmt/format.h>

Platform::Ref<MyLog> MyLog::myLog;

namespace {

constexpr const char* k_NoMyLog = "There needs to be one active MyLog script on a GameObject in your scene.";

// The look-up logs an error when there is no MyLog, and that error reaches every MyLog listener
// again: a look-up made while the first one runs stops instead of recursing.
bool g_LookingUp = false;

} // namespace

MyLog* MyLog::instance() { return Find(true); }

MyLog* MyLog::Find(bool reportMissing) {
    if (MyLog* registered = myLog.Get()) return registered;
    if (g_LookingUp) return nullptr;
    struct Guard {
        Guard() { g_LookingUp = true; }
        ~Guard() { g_LookingUp = false; }
    } guard;
    MyLog* found = Platform::Runtime::Instance().ActiveScene().FindObjectOfType<MyLog>();
    if (found) {
        myLog = found->GetRef<MyLog>();
        found->Init();
    } else if (reportMissing) {
        Platform::Log::Error(k_NoMyLog);
    }
    return found;
}

void MyLog::Init() {
    auto* text = GetComponent<Platform::Text>();
    m_Log = text ? Platform::RefTo(text) : Platform::Ref<Platform::Text>();
    if (text) text->SetText("");
}

void MyLog::OnEnable() {
    Platform::Ref<MyLog> self = GetRef<MyLog>();
    m_Listener = Platform::Log::AddMessageListener([self](const Platform::LogMessage& m) {
        if (MyLog* log = self.Get()) log->HandleLog(m.Text, m.StackTrace, m.Level);
    });
}

void MyLog::OnDisable() {
    Platform::Log::RemoveMessageListener(m_Listener);
    m_Listener = 0;
}

void MyLog::HandleLog(const std::string& logString, const std::string& stackTrace, Platform::LogLevel) {
    std::string entry = " \n " + Now() + " - " + logString;
    if (!stackTrace.empty()) entry += " \n - " + stackTrace;
    // A message that this listener's own failed look-up led to (it may arrive after that look-up
    // has ended, when the listeners are done with the message before) is looked up for quietly:
    // reporting the failure again would bring it back here, for ever.
    const bool echo = Platform::Log::IsEchoOf(m_Listener);
    if (MyLog* log = Find(!echo)) log->Append(entry);
}

void MyLog::Log(const std::string& text) {
    if (MyLog* log = instance()) log->Append(" \n " + Now() + " - " + text);
}

void MyLog::Append(const std::string& entry) {
    // Without a label the entry is dropped.
    if (Platform::Text* text = m_Log.Get()) text->AppendText(entry);
}

std::string MyLog::Now() {
    // The general date-and-time form of the en-US culture.
    const std::int64_t ticks = Platform::WallClock::Now().LocalTicks();
    const std::int64_t days = ticks / Platform::WallClock::k_TicksPerDay;
    const std::int64_t secondsOfDay = (ticks % Platform::WallClock::k_TicksPerDay) / Platform::WallClock::k_TicksPerSecond;
    // Civil date from days since 0001-01-01 (proleptic Gregorian), shifted to the 0000-03-01 era.
    std::int64_t z = days + 306;
    // The Gregorian calendar repeats every 146,097 days, which is 400 years.
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take out the leap days, so that dividing by 365 gives the year within the
    // era.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t year = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, which puts the leap day at the year's end. Day 0 gives z =
    // 306, doy = 306 and mp = 10, hence January 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so day 0 becomes year 1.
    if (month <= 2) ++year;
    const std::int64_t hour = secondsOfDay / 3600;
    // Hours 0 and 12 both show as 12; second 47,105 of the day prints as 1:05:05 PM.
    const std::int64_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return fmt::format("{}/{}/{} {}:{:02}:{:02} {}", month, day, year, hour12, secondsOfDay / 60 % 60, secondsOfDay % 60,
                       hour < 12 ? "AM" : "PM");
}

void MyLog::Register(Platform::ComponentRegistry& registry) {
    registry.Register<MyLog>("MyLog").Operation("Log", Platform::ArgKind::String, [](MyLog&, const Platform::CallArgument& text) {
        MyLog::Log(std::get<std::string>(text));
    });
}
