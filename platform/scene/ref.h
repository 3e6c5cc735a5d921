#pragma once

// Weak handles to scene objects and components. A Ref reads as empty once its target has been
// destroyed, so code that keeps one across frames, tasks or subscriptions never reaches a
// dangling object. Main thread only, like the scene itself.

#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace Platform {

template <class T>
class Ref;

// Base of everything a Ref can point at: SceneObject and Component. Not copyable: identity matters.
class SceneEntity {
public:
    SceneEntity() : m_Token(std::make_shared<char>(0)) {}
    SceneEntity(const SceneEntity&) = delete;
    SceneEntity& operator=(const SceneEntity&) = delete;
    virtual ~SceneEntity() = default;

private:
    template <class T>
    friend class Ref;
    std::shared_ptr<char> m_Token; // dies with the entity; Refs hold weak copies
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(T* target) {
        if (target) {
            m_Token = static_cast<const SceneEntity*>(target)->m_Token;
            m_Ptr = target;
        }
    }
    template <class U>
    requires std::convertible_to<U*, T*> Ref(const Ref<U>& other) : m_Token(other.m_Token), m_Ptr(other.m_Ptr) {}

    // The target, or null once it has been destroyed.
    T* Get() const { return m_Token.expired() ? nullptr : m_Ptr; }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    void Reset() {
        m_Token.reset();
        m_Ptr = nullptr;
    }

    // A Ref to the same target seen as U, empty when the target is not a U.
    template <class U>
    Ref<U> Cast() const {
        return Ref<U>(dynamic_cast<U*>(Get()));
    }

    // Two handles are equal when they read the same (two destroyed targets both read as empty).
    template <class U>
    bool operator==(const Ref<U>& other) const {
        return static_cast<const void*>(Get()) == static_cast<const void*>(other.Get());
    }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

private:
    template <class U>
    friend class Ref;
    std::weak_ptr<char> m_Token;
    T* m_Ptr = nullptr;
};

template <class T>
Ref<T> RefTo(T* target) {
    return Ref<T>(target);
}
template <class T>
Ref<T> RefTo(T& target) {
    return Ref<T>(&target);
}

} // namespace Platform
