// What a class made from the window layout is decoded from.
#pragma once

#include "Foundation/NSString.h"

#include <string>

class NSCoder : public NSObject {
public:
    // The object decoded for `key`, or null when there is none.
    virtual NSObject* decodeObjectForKey(const std::string& key) = 0;
    // The text decoded for `key`, or empty when there is none.
    virtual std::string decodeStringForKey(const std::string& key) = 0;
    // Lets a class say why it cannot be decoded; the layout reports it.
    virtual void failWithError(const std::string& problem) = 0;
};
