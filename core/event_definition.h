/*
 * Holds the strings that serve as keys on the event bus, and a list for walking over them. The bus
 * matches a name by its text, not by its address, so a copy of a string reaches the same
 * listeners. Two equal values would therefore share one set of listeners.
 */
#pragma once

#include <string>
#include <vector>

namespace Orvanto::AR {

// The application event names. This table is the only source of names; nothing builds one at
// run time. The values are the system's own and stay as they are (spelling included).
struct EventDefinition {
    static inline const std::string ArTrackerInitialized = "ArApp_TrackerInitialized";
    static inline const std::string AssetBundleLoaded = "ArApp_AssetBundleLoaded";
    static inline const std::string SurfaceFound = "ArApp_SurfaceFound";
    static inline const std::string AssetBundlePlaced = "ArApp_AssetBundlePlaced";
    // The UI prefix belongs to the constant alone: the value lacks it, and the value is what the
    // bus puts in its log messages.
    static inline const std::string UIOpenedFromOVT = "ArApp_OpenedFromOrvantoApp";
    static inline const std::string OpenedFromBackground = "ArApp_OpenedFromBackground";
    static inline const std::string NewTrackingPlaneAdded = "ArApp_NewTrackingPlaneAdded";
    static inline const std::string ChangeInfoText = "ArApp_ChangeInfoText";
    static inline const std::string UIAssetBundleIsNull = "ArApp_AssetBundleIsNull";
    static inline const std::string UIDeviceNotSupported = "ArApp_DeviceNotSupported";
    static inline const std::string UILoadingScreen = "ArApp_LoadingScreen";
    static inline const std::string UIChangeObjectPosition = "ArApp_ChangeObjectPosition";
    static inline const std::string UIEditPosition = "ArApp_EditPosition";
    static inline const std::string UIChangeScaleAndRotation = "ArApp_ChangeScaleAndRotation";
    static inline const std::string UISurfaceSearching = "ArApp_SurfraceSearching";
    static inline const std::string UIObjectPlacing = "ArApp_ObjectPlacing";
    static inline const std::string UIPresentation = "ArApp_Presentation";

    // Every name above, in this order.
    static const std::vector<const std::string*>& All() {
        // Built on the first call and kept for the rest of the run. It stores addresses of the
        // static strings, so nothing is copied and the pointers stay valid. The list is written by
        // hand: a constant added above does not appear here until its address is added too.
        static const std::vector<const std::string*> names = {
            &ArTrackerInitialized, &AssetBundleLoaded,      &SurfaceFound,   &AssetBundlePlaced,        &UIOpenedFromOVT,
            &OpenedFromBackground, &NewTrackingPlaneAdded,  &ChangeInfoText, &UIAssetBundleIsNull,      &UIDeviceNotSupported,
            &UILoadingScreen,      &UIChangeObjectPosition, &UIEditPosition, &UIChangeScaleAndRotation, &UISurfaceSearching,
            &UIObjectPlacing,      &UIPresentation};
        return names;
    }
};

} // namespace Orvanto::AR
