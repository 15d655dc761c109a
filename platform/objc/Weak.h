// A non-owning reference that reads as null once its object has gone, as the platform's weak
// delegate references do. They are made and read on the main thread, where every delegate of
// this platform is used; an object may go on any thread.
#pragma once

#include "objc/NSObject.h"

#include <atomic>

struct WeakAnchor {
    std::atomic<NSObject*> object;
    std::atomic<std::size_t> references;  // the Weak references that point here, plus one while the object lives

    static WeakAnchor* of(NSObject* object);
    void drop();
};

template <class T>
class Weak {
public:
    Weak() = default;
    Weak(T* object) { *this = object; }
    Weak(const Weak&) = delete;
    Weak& operator=(const Weak&) = delete;
    ~Weak() { reset(); }

    Weak& operator=(T* object) {
        reset();
        if (object) {
            object_ = object;
            anchor_ = WeakAnchor::of(dynamic_cast<NSObject*>(object));
        }
        return *this;
    }
    T* get() const { return anchor_ && anchor_->object ? object_ : nullptr; }

private:
    void reset() {
        if (anchor_) anchor_->drop();
        anchor_ = nullptr;
        object_ = nullptr;
    }
    T* object_ = nullptr;  // kept as T*, which may be an interface the object adopts
    WeakAnchor* anchor_ = nullptr;
};
