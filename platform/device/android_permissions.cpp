/*
 * Plays the user's answers to Android permission requests. A request only records itself, its
 * count and the time of the first one; the next query works out the answer from these and the
 * policy. The state lives in one unlocked static object, so calls must stay on one thread.
 */
#include "platform/device/android_permissions.h"

#include "platform/app/device_journal.h"
#include "platform/app/frame_clock.h"

#include <optional>

namespace Platform::Android {

namespace {

struct PermissionState {
    std::optional<PermissionPolicy> Policy;
    int Requests = 0;
    std::optional<double> FirstRequestTime;
    bool Granted = false;
};

struct Simulation {
    PermissionPolicy Default = PermissionPolicy::AfterRequests(1);
    std::map<std::string, PermissionState, std::less<>> Permissions;
};

Simulation& Sim() {
    static Simulation sim;
    return sim;
}

// Creates the entry on first mention, even for a mere query. std::less<> lets find take the
// string_view without building a string.
PermissionState& StateOf(std::string_view permission) {
    auto& map = Sim().Permissions;
    auto it = map.find(permission);
    if (it == map.end()) {
        it = map.emplace(std::string(permission), PermissionState()).first;
    }
    return it->second;
}

// With AfterRequests(2), one request gives 1 >= 2, still refused, and the second grants.
// AfterSeconds refuses until a first request exists.
bool Decide(const PermissionState& s, const PermissionPolicy& p) {
    switch (p.Mode) {
    case PermissionPolicy::Kind::Granted: return true;
    case PermissionPolicy::Kind::Denied: return false;
    case PermissionPolicy::Kind::AfterRequests: return s.Requests >= p.Requests;
    case PermissionPolicy::Kind::AfterSeconds:
        return s.FirstRequestTime &&
               FrameClock::Instance().UnscaledTime() - *s.FirstRequestTime >= static_cast<double>(p.Seconds);
    }
    return false;
}

} // namespace

bool Permission::HasUserAuthorizedPermission(std::string_view permission) {
    PermissionState& s = StateOf(permission);
    // Once granted, a permission stays granted for the run.
    if (!s.Granted) {
        s.Granted = Decide(s, s.Policy.value_or(Sim().Default));
    }
    return s.Granted;
}

void Permission::RequestUserPermission(std::string_view permission) {
    DeviceJournal::Instance().Record("RequestPermission", permission);
    PermissionState& s = StateOf(permission);
    ++s.Requests;
    // Repeated requests do not restart the wait: with AfterSeconds(3) and requests at 10 s and 12
    // s, the grant comes at 13 s.
    if (!s.FirstRequestTime) {
        s.FirstRequestTime = FrameClock::Instance().UnscaledTime();
    }
}

void Permission::SetPolicy(std::string_view permission, PermissionPolicy policy) { StateOf(permission).Policy = policy; }

void Permission::SetDefaultPolicy(PermissionPolicy policy) { Sim().Default = policy; }

int Permission::RequestCount(std::string_view permission) { return StateOf(permission).Requests; }

void Permission::ResetSimulation() { Sim() = Simulation(); }

} // namespace Platform::Android
