/*
 * Keeps one process-wide set of ambient light values that the static accessors read and write
 * directly. A setter only stores its value, so a change shows up at the next read and nobody is
 * notified.
 */
#include "platform/render/render_settings.h"

#include <algorithm>

namespace Platform {

namespace {

struct Settings {
    AmbientMode Mode = AmbientMode::Skybox;
    glm::vec4 Sky{0.212f, 0.227f, 0.259f, 1.0f};
    glm::vec4 Equator{0.114f, 0.125f, 0.133f, 1.0f};
    glm::vec4 Ground{0.047f, 0.043f, 0.035f, 1.0f};
    float Intensity = 1.0f;
};

Settings g_settings;

} // namespace

const char* ToString(AmbientMode mode) {
    switch (mode) {
    case AmbientMode::Skybox: return "Skybox";
    case AmbientMode::Trilight: return "Trilight";
    case AmbientMode::Flat: return "Flat";
    }
    // Reached only by a value outside the enumerators, such as an integer 3 cast to AmbientMode.
    return "?";
}

AmbientMode RenderSettings::GetAmbientMode() { return g_settings.Mode; }
void RenderSettings::SetAmbientMode(AmbientMode mode) { g_settings.Mode = mode; }
glm::vec4 RenderSettings::AmbientSkyColor() { return g_settings.Sky; }
void RenderSettings::SetAmbientSkyColor(const glm::vec4& color) { g_settings.Sky = color; }
glm::vec4 RenderSettings::AmbientEquatorColor() { return g_settings.Equator; }
void RenderSettings::SetAmbientEquatorColor(const glm::vec4& color) { g_settings.Equator = color; }
glm::vec4 RenderSettings::AmbientGroundColor() { return g_settings.Ground; }
void RenderSettings::SetAmbientGroundColor(const glm::vec4& color) { g_settings.Ground = color; }
float RenderSettings::AmbientIntensity() { return g_settings.Intensity; }
// Negative brightness is stored as zero: -0.5 becomes 0, while 2.5 is kept, as there is no upper
// limit.
void RenderSettings::SetAmbientIntensity(float intensity) { g_settings.Intensity = std::max(intensity, 0.0f); }
// The defaults live only in the member initialisers of Settings, so a field added there is reset
// here too.
void RenderSettings::Reset() { g_settings = Settings(); }

} // namespace Platform
