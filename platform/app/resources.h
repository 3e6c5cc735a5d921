#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// Text resources packaged with the viewer, addressed by a path inside `resources/` without the
// file extension ("Languages/languages_ovtar_v1"). The folder is taken from the environment
// variable ORVANTO_RESOURCES, else the source tree's `resources/`. Any thread.
class Resources {
public:
    // The text of the resource, or nothing when there is none. Paths that leave the resource
    // folder (absolute, "..") name no resource.
    static std::optional<std::string> LoadText(std::string_view path);

    static std::string RootFolder();
    // Overrides the folder (tests); an empty text returns to the default.
    static void SetRootFolder(std::string folder);
};

} // namespace Platform
