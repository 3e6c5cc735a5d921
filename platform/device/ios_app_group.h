#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::IOs {

// The shared container folders of app groups ("group.com.example.shared"): one folder per group,
// reachable by every app of the maker that is entitled to the group. Main thread only.
class AppGroup {
public:
    // The container folder of the group (created on first use), or the empty text when not
    // running on iOS, when the identifier is not of the form "group.<name>", or when the viewer
    // is not entitled to the group.
    static std::string SharedContainerPath(std::string_view groupIdentifier);

    // Simulation control: the groups the viewer is entitled to. Nothing (the default): every
    // well-formed group identifier.
    static void SetEntitledGroups(std::optional<std::vector<std::string>> groups);
    static void ResetSimulation();
};

} // namespace Platform::IOs
