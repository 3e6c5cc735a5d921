#pragma once

#include <cstdint>

namespace Orvanto::AR {

enum class AppState : std::int32_t {
    Initializing = 0,
    LoadingContent = 1,
    SurfaceSearching = 2,
    ObjectPlacing = 3,
    Presentation = 4,
    PresentationEditing = 5,
};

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
