#pragma once

// Wires the render layer into a Runtime's frame and its component types into a registry.
//
// Install(runtime) adds a FramePhase::AfterUpdate hook that evaluates every live animator of the
// active scene once, with the frame's (scaled) delta time.
// RegisterComponents(registry) registers "MeshRenderer" (with its node builder for nodes that
// carry a mesh) and "Animator".
//
// Main thread only; call each once per runtime / registry, before the first frame (a second
// Install on the same runtime is refused with an error).

#include "platform/scene/runtime.h"

namespace Platform {

class ComponentRegistry;

class RenderModule {
public:
    static void Install(Runtime& runtime);
    static void RegisterComponents(ComponentRegistry& registry);
};

} // namespace Platform
