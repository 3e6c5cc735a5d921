/*
 * Computes the light of a frame once, on the CPU, and supplies both the shader text that uses it
 * and the call that uploads it. LightsOf makes the values, ApplyLights writes them to the uniforms
 * that k_LightingGlsl declares, so the names in the two must match.
 */
#include "platform/graphics/scene_lights.h"

#include "platform/graphics/gl_program.h"

#include <epoxy/gl.h>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

namespace Platform::Graphics {

namespace {

// The key light where the environment names none: high, from the front left of the room.
constexpr glm::vec3 k_DefaultDirection{0.35f, 0.85f, -0.4f};
// A white diffuse surface facing the key light at a neutral estimate reflects 0.8 of white.
constexpr float k_DirectIlluminance = 0.8f * 3.14159265f;

} // namespace

// Ambient and key light share one tint, so the estimate dims both together; negative estimates and
// colours count as zero.
SceneLights LightsOf(const FrameScene& scene) {
    SceneLights lights;
    const float estimate = std::max(scene.LightIntensity, 0.0f);
    const glm::vec3 tint = glm::max(scene.LightColor, glm::vec3(0.0f)) * estimate;
    lights.Sky = scene.Light.Sky * tint;
    lights.Equator = scene.Light.Equator * tint;
    lights.Ground = scene.Light.Ground * tint;
    glm::vec3 direction = scene.LightDirection.value_or(k_DefaultDirection);
    // Written as a negated comparison so that a NaN length also falls back, as does a vector too
    // short to normalise; the second test catches infinities.
    if (!(glm::dot(direction, direction) > 1e-12f) || !std::isfinite(direction.x + direction.y + direction.z))
        direction = k_DefaultDirection;
    lights.Direction = glm::normalize(direction);
    lights.DirectColor = tint * k_DirectIlluminance;
    return lights;
}

// At roughness 0 the sun is a tight spot (exponent 2000) over a crisp gradient; at roughness 1 the
// softbox is gone, the exponent is 4 and only the blurred ambient average lies beneath.
const char* const k_LightingGlsl = R"(
uniform vec3 uSky;
uniform vec3 uEquator;
uniform vec3 uGround;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
vec3 AmbientIrradiance(vec3 n) {
    return n.y >= 0.0 ? mix(uEquator, uSky, n.y) : mix(uEquator, uGround, -n.y);
}
// A room-like surround: ground below, sky above, a bright softbox overhead and the sun of the
// directional light; sharp for a mirror, towards the ambient average as the surface roughens.
vec3 EnvironmentRadiance(vec3 r, float roughness) {
    float w = 0.04 + 1.2 * roughness * roughness;
    vec3 gradient = mix(mix(uGround, uEquator, smoothstep(-1.0 - w, w, r.y)), uSky, smoothstep(0.0, 1.0 + w, r.y));
    float box = smoothstep(0.82 - w, 0.9 + w * 0.5, r.y) * (1.0 - roughness);
    vec3 softbox = (uSky + uEquator) * 1.2 * box;
    float sharp = mix(2000.0, 4.0, sqrt(roughness));
    vec3 sun = uLightColor * 0.05 * pow(max(dot(r, uLightDirection), 0.0), sharp) * (sharp + 2.0) / 200.0;
    vec3 blurred = (uSky + 2.0 * uEquator + uGround) * 0.25;
    return mix(gradient + softbox, blurred, roughness * roughness) + sun;
}
)";

// glUniform calls write to the program in use, so this one must have been made current first.
void ApplyLights(GlProgram& program, const SceneLights& lights) {
    glUniform3fv(program.Uniform("uSky"), 1, glm::value_ptr(lights.Sky));
    glUniform3fv(program.Uniform("uEquator"), 1, glm::value_ptr(lights.Equator));
    glUniform3fv(program.Uniform("uGround"), 1, glm::value_ptr(lights.Ground));
    glUniform3fv(program.Uniform("uLightDirection"), 1, glm::value_ptr(lights.Direction));
    glUniform3fv(program.Uniform("uLightColor"), 1, glm::value_ptr(lights.DirectColor));
}

} // namespace Platform::Graphics
