// Per-thread autorelease pools: an autoreleased object is released when the innermost pool of its
// thread drains. The run loop drains one pool per turn.
#pragma once

#include "objc/NSObject.h"

class AutoreleasePool {
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    // Adds `object` to the innermost pool of this thread; without a pool it is kept until the
    // thread ends, and a warning says so.
    static void add(NSObject* object);

private:
    std::size_t mark_;
};
