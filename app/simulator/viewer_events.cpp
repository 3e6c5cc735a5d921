/*
 * Answers questions about event names by linear search through two lists, and converts between the
 * prefixed and the short form. Both tests compare whole names, so a short name has to pass through
 * FullName before either can match it.
 */
#include "app/simulator/viewer_events.h"

#include "core/event_definition.h"

#include <algorithm>

namespace OrvantoApp::ViewerEvents {
namespace {

using Orvanto::AR::EventDefinition;

constexpr std::string_view k_Prefix = "ArApp_";

const std::vector<std::string>& Screens() {
    // Built on the first call, not at program start, when strings defined in another source file
    // might not be constructed yet.
    static const std::vector<std::string> names = {
        EventDefinition::UIOpenedFromOVT,     EventDefinition::OpenedFromBackground,
        EventDefinition::UIAssetBundleIsNull, EventDefinition::UIDeviceNotSupported,
        EventDefinition::UILoadingScreen,     EventDefinition::UIChangeObjectPosition,
        EventDefinition::UIEditPosition,      EventDefinition::UIChangeScaleAndRotation,
        EventDefinition::UISurfaceSearching,  EventDefinition::UIObjectPlacing,
        EventDefinition::UIPresentation};
    return names;
}

} // namespace

const std::vector<std::string>& All() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const std::string* name : EventDefinition::All()) all.push_back(*name);
        return all;
    }();
    return names;
}

bool IsScreen(std::string_view fullName) { return std::find(Screens().begin(), Screens().end(), fullName) != Screens().end(); }

bool IsKnown(std::string_view fullName) { return std::find(All().begin(), All().end(), fullName) != All().end(); }

std::string FullName(std::string_view name) {
    return name.starts_with(k_Prefix) ? std::string(name) : std::string(k_Prefix) + std::string(name);
}

std::string ShortName(std::string_view fullName) {
    // Drops the six characters of the prefix; a name without it comes back unchanged.
    return std::string(fullName.starts_with(k_Prefix) ? fullName.substr(k_Prefix.size()) : fullName);
}

} // namespace OrvantoApp::ViewerEvents
