#pragma once

// Helpers shared by the files that implement Scene; not for use outside platform/scene.

#include "platform/log/log.h"
#include "platform/scene/component.h"
#include "platform/scene/scene_object.h"

#include <fmt/format.h>

#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

namespace Platform::SceneDetail {

// The readable C++ name of a mangled type name.
std::string Demangle(const char* name);

// Runs one lifecycle step; an exception escaping it is logged and does not stop the frame.
// Logs the failure being handled (call it inside the catch block): "<Type>.<step> failed: <what>"
// (`what` null for something that is not a std::exception), with the trace of where it was caught.
void LogStepFailure(const std::type_info& type, const Ref<SceneObject>& owner, const char* step, const char* what);

template <class F>
void Guarded(Component& c, const char* step, F&& fn) {
    // Taken before the call: the step may destroy the component, or its object, before it throws.
    const std::type_info& type = typeid(c);
    const Ref<SceneObject> owner(&c.GameObject());
    try {
        fn();
    } catch (const std::exception& e) {
        LogStepFailure(type, owner, step, e.what());
    } catch (...) {
        LogStepFailure(type, owner, step, nullptr);
    }
}

// `root` and its descendants, parent first.
void CollectPreorder(SceneObject& root, std::vector<SceneObject*>& out);

SceneObject& RootOf(SceneObject& object);

} // namespace Platform::SceneDetail
