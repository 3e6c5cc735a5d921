#pragma once

#include <map>
#include <string>
#include <string_view>

namespace Platform::Android {

// How the simulated user answers the requests for one permission.
struct PermissionPolicy {
    enum class Kind { Granted, Denied, AfterRequests, AfterSeconds };
    Kind Mode = Kind::AfterRequests;
    // AfterRequests: granted once this many requests were made (1: the first request is granted).
    int Requests = 1;
    // AfterSeconds: granted this many seconds of frame time after the first request.
    float Seconds = 0.0f;

    static PermissionPolicy Granted() { return {Kind::Granted, 0, 0.0f}; }
    static PermissionPolicy Denied() { return {Kind::Denied, 0, 0.0f}; }
    static PermissionPolicy AfterRequests(int n) { return {Kind::AfterRequests, n, 0.0f}; }
    static PermissionPolicy AfterSeconds(float s) { return {Kind::AfterSeconds, 0, s}; }
};

// Android runtime permissions. A request does not wait for the user: it shows the system dialog
// (recorded in the device journal as "RequestPermission <name>") and the answer shows up in
// later HasUserAuthorizedPermission calls. Main thread only.
class Permission {
public:
    static constexpr const char* ExternalStorageRead = "android.permission.READ_EXTERNAL_STORAGE";
    static constexpr const char* ExternalStorageWrite = "android.permission.WRITE_EXTERNAL_STORAGE";
    static constexpr const char* FineLocation = "android.permission.ACCESS_FINE_LOCATION";
    static constexpr const char* Camera = "android.permission.CAMERA";

    static bool HasUserAuthorizedPermission(std::string_view permission);
    static void RequestUserPermission(std::string_view permission);

    // Simulation control (host and tests).
    // The policy of one permission; permissions without one follow the default policy.
    static void SetPolicy(std::string_view permission, PermissionPolicy policy);
    static void SetDefaultPolicy(PermissionPolicy policy);
    static int RequestCount(std::string_view permission);
    // Forgets policies, requests and grants; the default policy becomes "granted on the first
    // request".
    static void ResetSimulation();
};

} // namespace Platform::Android
