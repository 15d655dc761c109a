/*
 * Implements the root object's reference counting, autorelease, name lookup and weak anchors.
 * Release deletes the object when its count reaches zero, first nulling its weak anchor so Weak
 * readers see null, and hands the delete to the main queue when the object deallocates on the main
 * thread but was released elsewhere. Classes are found by name through the linker section that
 * PUBLISH_CLASS fills.
 */
#include "objc/NSObject.h"

#include "Dispatch/Dispatch.h"
#include "objc/AutoreleasePool.h"
#include "objc/Block.h"
#include "objc/Class.h"
#include "objc/MainThread.h"
#include "objc/Weak.h"

namespace {
constexpr Method kNSObjectMethods[] = {publish<&NSObject::init>("init")};
}

constinit const ClassDescription NSObject::description{"NSObject", nullptr, kNSObjectMethods, {}, &allocateObject<NSObject>};
PUBLISH_CLASS(NSObject::description);

constinit const ClassDescription NSBlock::description{"NSBlock", &NSObject::description, {}, {}, nullptr};

extern "C" {
// Bounds of the class section, provided by the linker.
extern const ClassDescription* const __start_brindlo_classes[];
extern const ClassDescription* const __stop_brindlo_classes[];
}

const ClassDescription* NSClassFromString(std::string_view name) {
    // Returns the first published description with that name.
    for (auto* entry = __start_brindlo_classes; entry != __stop_brindlo_classes; ++entry)
        if (name == (*entry)->name) return *entry;
    return nullptr;
}

const ClassDescription& NSObject::objectClass() const { return description; }

id NSObject::retain() {
    retainCount_.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void NSObject::release() {
    // Only the release that brings the count from one to zero goes on; acq_rel makes other
    // threads' earlier writes visible before the delete.
    if (retainCount_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Weak references read null from here on, whichever thread finishes the teardown.
    if (weakAnchor_) {
        weakAnchor_->object.store(nullptr);
        weakAnchor_->drop();
        weakAnchor_ = nullptr;
    }
    if (deallocatesOnMainThread() && !isMainThread()) {
        NSObject* object = this;
        dispatch_async(dispatch_get_main_queue(), [object] { delete object; });
        return;
    }
    delete this;
}

id NSObject::autorelease() {
    AutoreleasePool::add(this);
    return this;
}

BOOL NSObject::respondsToSelector(std::string_view selector) const {
    return objectClass().methodNamed(selector) != nullptr;
}

BOOL NSObject::isKindOfClass(const ClassDescription& cls) const { return objectClass().isSubclassOf(cls); }

WeakAnchor* WeakAnchor::of(NSObject* object) {
    // A new anchor starts with one reference, the object's own, which release drops; the increment
    // below is the caller's.
    if (!object->weakAnchor_) object->weakAnchor_ = new WeakAnchor{object, 1};
    WeakAnchor* anchor = object->weakAnchor_;
    ++anchor->references;
    return anchor;
}

void WeakAnchor::drop() {
    if (references.fetch_sub(1) == 1) delete this;
}
