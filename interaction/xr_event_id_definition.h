#pragma once

// The interaction event ids the viewer itself defines; every other id is chosen by content.
struct XrEventIdDefinition {
    static constexpr const char* ShowLayer = "ShowLayer";
    static constexpr const char* ShowLayerForced = "ShowLayerForced";
};
