// The running system's version and its version test.
#pragma once

#include "objc/NSObject.h"

struct NSOperatingSystemVersion {
    long majorVersion;
    long minorVersion;
    long patchVersion;
};

class NSProcessInfo : public NSObject {
public:
    static NSProcessInfo* processInfo();

    // The version the stand-in system reports (its setting STANDIN_OS_VERSION).
    NSOperatingSystemVersion operatingSystemVersion() const;
    BOOL isOperatingSystemAtLeastVersion(NSOperatingSystemVersion version) const;
};
