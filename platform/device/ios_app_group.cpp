/*
 * Maps an app group identifier to a folder below the device root and creates it on demand. The
 * identifier must pass the platform, form and entitlement checks before a hash of it becomes the
 * folder name; a refusal and a failed creation both give an empty string.
 */
#include "platform/device/ios_app_group.h"

#include "platform/app/application.h"
#include "platform/app/path.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>

namespace Platform::IOs {

namespace {

// No value lets every well-formed group through, while an empty list lets none through.
std::optional<std::vector<std::string>> g_entitled;

// The device names containers by a UUID; a hash of the group keeps it stable between runs.
std::string ContainerId(std::string_view group) {
    // These constants decide the folder names: changing one would detach groups from the
    // containers they already have.
    std::uint64_t h1 = 1469598103934665603ULL;
    std::uint64_t h2 = 0x9E3779B97F4A7C15ULL;
    for (unsigned char c : group) {
        h1 = (h1 ^ c) * 1099511628211ULL;
        h2 = (h2 ^ c) * 0x100000001B3ULL + 0x7F4A7C15ULL;
    }
    // h1 fills the first 16 hex digits; the top 16 and low 48 bits of h2 fill the rest, giving the
    // 8-4-4-4-12 layout.
    return fmt::format("{:08X}-{:04X}-{:04X}-{:04X}-{:012X}", static_cast<std::uint32_t>(h1 >> 32),
                       static_cast<std::uint32_t>((h1 >> 16) & 0xFFFF), static_cast<std::uint32_t>(h1 & 0xFFFF),
                       static_cast<std::uint32_t>(h2 >> 48), h2 & 0xFFFFFFFFFFFFULL);
}

// "group." alone is too short, "group.a" passes, and "group.a/b" fails on the slash.
bool WellFormed(std::string_view group) {
    constexpr std::string_view k_Prefix = "group.";
    if (group.size() <= k_Prefix.size() || group.substr(0, k_Prefix.size()) != k_Prefix) {
        return false;
    }
    // The identifier names a folder: keep it to reverse-domain characters.
    return std::all_of(group.begin(), group.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

} // namespace

std::string AppGroup::SharedContainerPath(std::string_view groupIdentifier) {
    if (Application::GetPlatform() != RuntimePlatform::IPhonePlayer || !WellFormed(groupIdentifier)) {
        return {};
    }
    if (g_entitled && std::find(g_entitled->begin(), g_entitled->end(), groupIdentifier) == g_entitled->end()) {
        return {};
    }
    const std::string folder =
        Path::Combine(Application::DeviceRoot(), "private/var/mobile/Containers/Shared/AppGroup/" + ContainerId(groupIdentifier));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return ec ? std::string() : folder;
}

void AppGroup::SetEntitledGroups(std::optional<std::vector<std::string>> groups) { g_entitled = std::move(groups); }

void AppGroup::ResetSimulation() { g_entitled.reset(); }

} // namespace Platform::IOs
