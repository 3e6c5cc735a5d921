#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Orvanto::AR {

enum class AppState : std::int32_t {
    Initializing = 0,
    LoadingContent = 1,
    SurfaceSearching = 2,
    ObjectPlacing = 3,
    Presentation = 4,
    PresentationEditing = 5,
};

inline constexpr std::array<std::string_view, 6> k_AppStateNames = {"Initializing",  "LoadingContent", "SurfaceSearching",
                                                                    "ObjectPlacing", "Presentation",   "PresentationEditing"};

// The state's name as the enumeration spells it; "?" for a value outside it.
constexpr std::string_view AppStateName(AppState state) {
    const auto index = static_cast<std::size_t>(state);
    return index < k_AppStateNames.size() ? k_AppStateNames[index] : std::string_view("?");
}

// The state of that name; nothing when there is none.
constexpr std::optional<AppState> ParseAppState(std::string_view name) {
    for (std::size_t i = 0; i < k_AppStateNames.size(); ++i)
        if (k_AppStateNames[i] == name) return static_cast<AppState>(i);
    return std::nullopt;
}

// What the tracker controllers read of the application controller every frame. GameManager
// implements it; the tracker library reaches it through Current() and so does not depend on the
// controller's library (which depends on it).
class IApplicationController {
public:
    virtual AppState State() const = 0;
    virtual bool TrackerInitialized() const = 0;

    using Lookup = IApplicationController* (*)();
    // The application controller's own lookup (GameManager::Instance, with its error when there
    // is none). Installed by the controller's library; tests may install their own.
    static void SetLookup(Lookup lookup) { s_Lookup = lookup; }
    // Null when there is no controller (or no lookup installed). Main thread only.
    static IApplicationController* Current() { return s_Lookup ? s_Lookup() : nullptr; }

protected:
    ~IApplicationController() = default;

private:
    static inline Lookup s_Lookup = nullptr;
};

} // namespace Orvanto::AR
