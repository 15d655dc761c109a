// Owning and non-owning references to runtime objects.
#pragma once

#include "objc/NSObject.h"

#include <cstddef>
#include <type_traits>
#include <utility>

// An owning reference: retains what it takes, releases what it lets go.
template <class T>
class Strong {
public:
    Strong() = default;
    Strong(std::nullptr_t) {}
    // Takes a reference of its own to `object`.
    explicit Strong(T* object) : object_(object) {
        if (object_) object_->retain();
    }
    // Takes over the reference that the caller owns (a freshly made object, say).
    static Strong adopt(T* object) {
        Strong strong;
        strong.object_ = object;
        return strong;
    }

    Strong(const Strong& other) : Strong(other.object_) {}
    Strong(Strong&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Strong(const Strong<U>& other) : Strong(static_cast<T*>(other.get())) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Strong(Strong<U>&& other) noexcept : object_(other.leak()) {}

    ~Strong() {
        if (object_) object_->release();
    }

    // Assignment reads the previous object, stores the new one, retains the new one and only
    // then releases the previous one, so that assigning the object already held keeps it alive.
    Strong& operator=(T* object) {
        T* previous = object_;
        object_ = object;
        if (object_) object_->retain();
        if (previous) previous->release();
        return *this;
    }
    Strong& operator=(const Strong& other) { return *this = other.object_; }
    Strong& operator=(Strong&& other) noexcept {
        T* previous = std::exchange(object_, std::exchange(other.object_, nullptr));
        if (previous) previous->release();
        return *this;
    }
    Strong& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Hands the reference to the caller, who must release it.
    [[nodiscard]] T* leak() { return std::exchange(object_, nullptr); }

private:
    T* object_ = nullptr;
};

template <class T, class U>
bool operator==(const Strong<T>& a, const Strong<U>& b) {
    return a.get() == b.get();
}

// The platform's convention for returning an object that the caller does not own.
template <class T>
T* retainAutorelease(T* object) {
    if (object) {
        object->retain();
        object->autorelease();
    }
    return object;
}

// Makes an object (one reference, owned by the result) and sends it nothing further.
template <class T, class... Args>
Strong<T> makeObject(Args&&... args) {
    return Strong<T>::adopt(new T(std::forward<Args>(args)...));
}
