#pragma once

// Wires the input layer into a Runtime's frame and its component types into a registry.
//
// Install(runtime) adds two frame hooks:
//   FramePhase::Input     Input::AdvanceFrame(), then the pointer: when mouse button 0 (or touch
//                         0) goes down, the main camera's ray through the press point is cast
//                         against the colliders of the active scene (triggers included, up to the
//                         camera's far plane), and the nearest hit object gets OnMouseDown on its
//                         components. When the button goes up, the object that got the press gets
//                         OnMouseUp, wherever the pointer is then (and if it still exists). A
//                         press with no camera or no hit sends nothing, and neither does its
//                         release.
//   FramePhase::Triggers  trigger volumes: every pair of live colliders of the active scene on
//                         different objects, at least one a trigger, is tested for overlap; a pair
//                         that overlaps now and did not at the previous check is an entry, and
//                         both objects get OnTriggerEnter with the other collider (the trigger's
//                         object first). A pair stays entered while it overlaps; once it stops (or
//                         one side is disabled or destroyed) the next overlap is a new entry. No
//                         rigid body is needed. Entries are found for all pairs before any is
//                         delivered, so handlers that move or destroy objects do not disturb the
//                         check.
// RegisterComponents(registry) registers "Camera", "BoxCollider" and "SphereCollider".
//
// Main thread only; call both once per runtime / registry, before the first frame (a second
// Install on the same runtime is refused with an error).

#include "platform/scene/runtime.h"

namespace Platform {

class ComponentRegistry;

class InputModule {
public:
    static void Install(Runtime& runtime);
    static void RegisterComponents(ComponentRegistry& registry);
};

} // namespace Platform
