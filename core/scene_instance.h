#pragma once

// The static Instance lookup of the scene-wide components (event bus, content handler,
// controller): the cached instance while its object lives, else the first active one in the
// scene, cached; with none, an error naming the class and null. Main thread only.

#include "platform/log/log.h"
#include "platform/scene/ref.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"

#include <string>
#include <string_view>

namespace Orvanto {

template <class T>
T* FindSceneInstance(Platform::Ref<T>& cache, std::string_view className) {
    if (T* known = cache.Get()) return known;
    T* found = Platform::Runtime::Instance().ActiveScene().template FindObjectOfType<T>();
    cache = found ? found->template GetRef<T>() : Platform::Ref<T>();
    if (!found)
        Platform::Log::Error("There needs to be one active " + std::string(className) + " script on a GameObject in your scene.");
    return found;
}

} // namespace Orvanto
