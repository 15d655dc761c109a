#pragma once

#include "objc/NSObject.h"

// What the browser knows of an extension: whether the user has switched it on.
class SFSafariExtensionState : public NSObject {
public:
    explicit SFSafariExtensionState(BOOL enabled) : enabled_(enabled) {}
    virtual BOOL isEnabled() const { return enabled_; }

private:
    BOOL enabled_;
};
