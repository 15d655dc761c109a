#include "Foundation/NSValues.h"

NSNull* NSNull::null() {
    static NSNull* instance = new NSNull;  // never released
    return instance;
}

NSObject* NSDictionary::objectForKey(const NSString* key) const {
    for (const auto& [entryKey, value] : entries_)
        if (entryKey->isEqualToString(key)) return value.get();
    return nullptr;
}
