/*
 * A named notification that keeps its object alive through a strong reference for as long as the
 * notification exists.
 */
#pragma once

#include "Foundation/NSString.h"

#include <string>

class NSNotification : public NSObject {
public:
    NSNotification(std::string name, NSObject* object) : name_(std::move(name)), object_(object) {}
    const std::string& name() const { return name_; }
    NSObject* object() const { return object_.get(); }

private:
    std::string name_;
    Strong<NSObject> object_;
};
