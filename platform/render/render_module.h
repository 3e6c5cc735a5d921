#pragma once

// Wires the render layer into a Runtime's frame and its component types into a registry.
//
// Install(runtime) adds a FramePhase::AfterUpdate hook that evaluates every live animator of the
// active scene once, with the frame's (scaled) delta time, then advances every live
// AnimationPlayer by the same time (none while the application has lost the focus) and updates
// the pose of every live SkinnedMesh.
// RegisterComponents(registry) registers "MeshRenderer" (with its node builder for nodes that
// carry a mesh), "Animator", "AnimationPlayer" (with its node builder that binds a package
// clone's animated nodes and adds "SkinnedMesh" to skinned and morphing meshes) and "SkinnedMesh".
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
