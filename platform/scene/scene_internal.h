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
template <class F>
void Guarded(Component& c, const char* step, F&& fn)
{
    // Taken before the call: the step may destroy the component before it throws.
    const std::type_info& type = typeid(c);
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Error(fmt::format("{}.{} failed: {}", Demangle(type.name()), step, e.what()));
    } catch (...) {
        Log::Error(fmt::format("{}.{} failed with an unknown exception", Demangle(type.name()), step));
    }
}

// `root` and its descendants, parent first.
void CollectPreorder(SceneObject& root, std::vector<SceneObject*>& out);

SceneObject& RootOf(SceneObject& object);

} // namespace Platform::SceneDetail
