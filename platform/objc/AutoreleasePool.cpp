#include "objc/AutoreleasePool.h"

#include <cstdio>
#include <vector>

namespace {

// One stack per thread: pool marks index into it, so nested pools drain only their own part.
struct ThreadPools {
    std::vector<NSObject*> objects;
    std::size_t depth = 0;
    ~ThreadPools() {
        // Objects autoreleased outside any pool go when the thread ends.
        for (NSObject* object : objects) object->release();
    }
};

ThreadPools& threadPools() {
    thread_local ThreadPools pools;
    return pools;
}

}  // namespace

AutoreleasePool::AutoreleasePool() {
    ThreadPools& pools = threadPools();
    mark_ = pools.objects.size();
    ++pools.depth;
}

AutoreleasePool::~AutoreleasePool() {
    ThreadPools& pools = threadPools();
    // Releasing may autorelease more objects into this pool: drain until it stays empty.
    while (pools.objects.size() > mark_) {
        NSObject* object = pools.objects.back();
        pools.objects.pop_back();
        object->release();
    }
    --pools.depth;
}

void AutoreleasePool::add(NSObject* object) {
    ThreadPools& pools = threadPools();
    if (pools.depth == 0)
        std::fputs("objc: an object was autoreleased with no pool in place; it is kept until its thread ends\n",
                   stderr);
    pools.objects.push_back(object);
}
