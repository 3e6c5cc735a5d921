#pragma once

#include "core/dont_destroy_on_load.h"
#include "core/singleton_core.h"

namespace Orvanto::XR::EventSystem {

struct XrSingletonVariant {};

// The interaction system's single-instance base: behaves like ::Singleton<T> (with its own
// registrations) and adds DontDestroy. Thread affinity: main thread only.
template <typename T>
class Singleton : public Orvanto::Detail::SingletonCore<T, XrSingletonVariant> {
public:
    // True exactly when this object carries a DontDestroyOnLoad component.
    bool DontDestroy() const { return this->GameObject().template GetComponent<DontDestroyOnLoad>() != nullptr; }

    void SetDontDestroy(bool value) {
        auto* existing = this->GameObject().template GetComponent<DontDestroyOnLoad>();
        if (value && !existing) {
            this->GameObject().template AddComponent<DontDestroyOnLoad>();
        } else if (!value && existing) {
            // At once, so that the property reads false straight after.
            this->GetScene().DestroyImmediate(*existing);
        }
    }
};

} // namespace Orvanto::XR::EventSystem
