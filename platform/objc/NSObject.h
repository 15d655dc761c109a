// The root of the stand-in object runtime: reference-counted objects that know their class.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

class NSObject;
struct ClassDescription;

using id = NSObject*;
using BOOL = bool;
inline constexpr BOOL YES = true;
inline constexpr BOOL NO = false;

class NSObject {
public:
    static const ClassDescription description;

    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

    // The class the object was made as; every published class overrides it.
    virtual const ClassDescription& objectClass() const;

    // Reference counting. A new object starts with one reference, owned by whoever made it.
    // Counts are atomic: blocks and the objects they hold are released on other threads.
    virtual id retain();
    virtual void release();
    id autorelease();
    std::size_t retainCount() const { return retainCount_.load(std::memory_order_relaxed); }

    BOOL respondsToSelector(std::string_view selector) const;
    BOOL isKindOfClass(const ClassDescription& cls) const;

    virtual id init() { return this; }

protected:
    // Objects go through release, never through delete.
    virtual ~NSObject() = default;

    // An object whose teardown touches GTK or WebKit answers YES: its last release on another
    // thread then hands the teardown to the main thread.
    virtual BOOL deallocatesOnMainThread() const { return NO; }

private:
    std::atomic<std::size_t> retainCount_{1};
    friend struct WeakAnchor;
    struct WeakAnchor* weakAnchor_ = nullptr;
};
