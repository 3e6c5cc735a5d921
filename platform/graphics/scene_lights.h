#pragma once

// The light that content is drawn in, following the AR session: the render settings' ambient
// gradient and one directional light, both scaled by the session's light estimate and tinted by
// its colour, and a generated environment (the same gradient with a bright overhead softbox and
// a sun where the directional light is) that smooth and metallic surfaces reflect. Nothing is
// read from files: the environment is a function, blurred by roughness.

#include "platform/graphics/frame_scene.h"

#include <glm/vec3.hpp>

namespace Platform::Graphics {

class GlProgram;

struct SceneLights {
    glm::vec3 Sky{0.5f}, Equator{0.5f}, Ground{0.5f}; // ambient radiance, estimate applied
    glm::vec3 Direction{0.0f, 1.0f, 0.0f};            // unit, towards the light
    glm::vec3 DirectColor{0.0f};                      // the directional light's illuminance, estimate applied
};

SceneLights LightsOf(const FrameScene& scene);

// GLSL: the lights' uniforms and `vec3 AmbientIrradiance(vec3 n)` (irradiance / pi, so that a
// diffuse surface reflects colour * it) and `vec3 EnvironmentRadiance(vec3 r, float roughness)`.
extern const char* const k_LightingGlsl;

void ApplyLights(GlProgram& program, const SceneLights& lights);

} // namespace Platform::Graphics
