#pragma once
// Handles to scene objects and components. A handle goes "gone" when its target is
// removed (or its world is torn down), so anything that outlives its target -- a
// timed sequence, a class-wide shared instance, a field set in a scene file -- sees
// nothing rather than a dangling pointer.

#include <cassert>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace engine {

class GameObject;
class Component;

struct Handle {
    std::uint32_t world = 0; // serial of the world the target lives in; 0 = none
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    friend bool operator==(const Handle&, const Handle&) = default;
};

namespace detail {
GameObject* resolveObject(const Handle& h);
Component* resolveComponent(const Handle& h);
Handle handleOf(const GameObject* o);
Handle handleOf(const Component* c);
[[noreturn]] void goneReference(const char* what);
} // namespace detail

// T may be incomplete where a Ref<T> is declared (a member pointing at a class
// declared later); it must be complete where the handle is used.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {
        if (target) {
            handle_ = detail::handleOf(target);
        }
    }
    template <class U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>) Ref(const Ref<U>& other)
        : Ref(other.get()) {}

    // The target, or nullptr when it is gone or was never set.
    T* get() const {
        static_assert(std::is_same_v<T, GameObject> || std::is_base_of_v<Component, T>,
                      "Ref<T> points at a GameObject or a component");
        if (handle_.world == 0) {
            return nullptr;
        }
        if constexpr (std::is_same_v<T, GameObject>) {
            return detail::resolveObject(handle_);
        } else {
            return static_cast<T*>(detail::resolveComponent(handle_));
        }
    }

    // Dereferencing a gone handle is a programming error and stops the game with a
    // message; check with get() or operator bool where the target may be gone.
    T* operator->() const {
        T* p = get();
        if (!p) {
            detail::goneReference(typeid(T).name());
        }
        return p;
    }
    T& operator*() const { return *operator->(); }

    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }

    void reset() { handle_ = {}; }
    const Handle& handle() const { return handle_; }

private:
    Handle handle_;
};

} // namespace engine
