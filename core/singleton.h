#pragma once

#include "core/singleton_core.h"

// Single-instance component base: one shared instance per class T, found in the scene or created
// on first use; duplicates destroy themselves. Derive as `class X : public Singleton<X>`.
// Thread affinity: main thread only.
namespace Orvanto::Detail {
struct GlobalSingletonVariant {};
} // namespace Orvanto::Detail

template <typename T>
class Singleton : public Orvanto::Detail::SingletonCore<T, Orvanto::Detail::GlobalSingletonVariant> {};
