#pragma once

// The shared body of the two single-instance component bases (singleton.h, xr_singleton.h).
// Every static member exists once per pair <T, Variant>, so each class T of each variant has its
// own registered instance and its own quit flag.

#include "platform/process/process_state.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace Orvanto::Detail {

// The simple (unqualified) name of a class: "Orvanto::XR::EventSystem::XrEventManager" gives
// "XrEventManager".
template <typename T>
std::string SimpleClassName() {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(T).name();
    // Cut template arguments off before looking for the last scope separator.
    std::string base = name.substr(0, name.find('<'));
    auto scope = base.rfind("::");
    return scope == std::string::npos ? base : base.substr(scope + 2);
}

// Thread affinity: main thread only, like every component; the statics are not locked.
template <typename T, typename Variant>
class SingletonCore : public Platform::Component {
public:
    // The registered instance, found in the scene or created on first use. Once the application
    // has begun to quit nothing is searched or created, so this may be null.
    static T* Instance() {
        AddResetHookOnce();
        if (T* registered = instance.Get()) return registered;
        if (isQuit) return nullptr;
        Platform::Scene& scene = Platform::Runtime::Instance().ActiveScene();
        if (T* found = scene.template FindObjectOfType<T>()) {
            instance = found->template GetRef<T>();
            return found;
        }
        // Adding the component runs its creation step at once; the nested lookup there finds it.
        Platform::SceneObject& object = scene.CreateObject(SimpleClassName<T>());
        T& created = object.template AddComponent<T>();
        instance = created.template GetRef<T>();
        return &created;
    }

    static bool IsCreated() { return instance.Get() != nullptr; }
    static bool IsInstanceNull() { return instance.Get() == nullptr; }

    // Destroys this component's object when it is a duplicate of the registered instance.
    void ClearInstances() {
        if (GetScene().template FindObjectsOfType<T>().size() < 2) return;
        if (instance.Get() != static_cast<T*>(this)) GetScene().Destroy(GameObject());
    }

    // Creation step; a derived class that extends it calls this first.
    void Awake() override {
        AddResetHookOnce();
        T* registered = instance.Get();
        if (registered && registered != static_cast<T*>(this)) {
            // A duplicate: gone at the end of the frame; the remaining steps still run.
            GetScene().Destroy(GameObject());
        }
        if (!instance.Get() && !isQuit) {
            // The lookup of Instance(), minus the creation: this component is alive, so a search
            // that does not see it yet (still being added) registers this one.
            T* found = GetScene().template FindObjectOfType<T>();
            instance = (found ? found : static_cast<T*>(this))->template GetRef<T>();
        }
        if (!eventRegistered) RegisterEvents();
    }

    // Quit step.
    void OnApplicationQuit() override {
        AddResetHookOnce();
        isQuit = true;
    }

    // Destruction step: whichever component of class T goes, the registration is cleared, so the
    // next lookup searches the scene again.
    void OnDestroy() override {
        if (!isQuit && eventRegistered) UnRegisterEvents();
        instance = Platform::Ref<T>();
    }

protected:
    virtual void RegisterEvents() { eventRegistered = true; }
    virtual void UnRegisterEvents() { eventRegistered = false; }

    static inline Platform::Ref<T> instance;

private:
    // Platform::ResetProcessState clears the registration and the quit flag of this class.
    static void AddResetHookOnce() {
        static const bool added = [] {
            Platform::AddProcessResetHook([] {
                instance = Platform::Ref<T>();
                isQuit = false;
            });
            return true;
        }();
        (void)added;
    }

    bool eventRegistered = false;
    static inline bool isQuit = false;
};

} // namespace Orvanto::Detail
