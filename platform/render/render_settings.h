#pragma once

// Scene-wide rendering settings: where the ambient light comes from. Skybox: from the sky (the
// environment; the AR light estimation drives it); Trilight: a gradient of three colours, sky
// above, equator at the horizon, ground below; Flat: one colour. Main thread only.

#include <glm/vec4.hpp>

namespace Platform {

enum class AmbientMode { Skybox, Trilight, Flat };

const char* ToString(AmbientMode mode);

class RenderSettings {
public:
    static AmbientMode GetAmbientMode();
    static void SetAmbientMode(AmbientMode mode);

    static glm::vec4 AmbientSkyColor();
    static void SetAmbientSkyColor(const glm::vec4& color);
    static glm::vec4 AmbientEquatorColor();
    static void SetAmbientEquatorColor(const glm::vec4& color);
    static glm::vec4 AmbientGroundColor();
    static void SetAmbientGroundColor(const glm::vec4& color);
    // The Flat colour (also the sky colour, as the engines keep them as one).
    static glm::vec4 AmbientLight() { return AmbientSkyColor(); }
    static void SetAmbientLight(const glm::vec4& color) { SetAmbientSkyColor(color); }

    // Brightness of the sky light (Skybox), 1 by default; light estimation may change it.
    static float AmbientIntensity();
    static void SetAmbientIntensity(float intensity);

    // Back to the defaults: Skybox, intensity 1, grey colours.
    static void Reset();
};

} // namespace Platform
