// Foundation's value objects: numbers, booleans, null, dates, arrays and dictionaries.
#pragma once

#include "Foundation/NSString.h"

#include <utility>
#include <vector>

class NSNumber : public NSObject {
public:
    static Strong<NSNumber> numberWithDouble(double value) { return makeObject<NSNumber>(value, NO); }
    static Strong<NSNumber> numberWithBool(BOOL value) { return makeObject<NSNumber>(value ? 1.0 : 0.0, YES); }

    double doubleValue() const { return value_; }
    BOOL boolValue() const { return value_ != 0.0; }
    // YES for a number made from a boolean.
    BOOL isBoolean() const { return isBoolean_; }

    NSNumber(double value, BOOL isBoolean) : value_(value), isBoolean_(isBoolean) {}

private:
    double value_;
    BOOL isBoolean_;
};

class NSNull : public NSObject {
public:
    static NSNull* null();  // the one instance
};

class NSDate : public NSObject {
public:
    explicit NSDate(double secondsSince1970) : secondsSince1970_(secondsSince1970) {}
    double timeIntervalSince1970() const { return secondsSince1970_; }

private:
    double secondsSince1970_;
};

class NSArray : public NSObject {
public:
    explicit NSArray(std::vector<Strong<NSObject>> objects) : count_(objects.size()), objects_(std::move(objects)) {}
    // `count` places, of which those at `indices` (ascending, one for each of `objects`) hold an
    // object and every other holds NSNull: a script array with holes, kept at the cost of what it
    // holds rather than of its length.
    NSArray(std::size_t count, std::vector<std::size_t> indices, std::vector<Strong<NSObject>> objects);

    std::size_t count() const { return count_; }
    // Throws std::out_of_range for an index at or past the count.
    NSObject* objectAtIndex(std::size_t index) const;

private:
    std::size_t count_;
    std::vector<std::size_t> indices_;  // empty when every place holds an object of its own
    std::vector<Strong<NSObject>> objects_;
};

class NSDictionary : public NSObject {
public:
    using Entries = std::vector<std::pair<Strong<NSString>, Strong<NSObject>>>;
    explicit NSDictionary(Entries entries) : entries_(std::move(entries)) {}
    std::size_t count() const { return entries_.size(); }
    // The value for `key`, or null.
    NSObject* objectForKey(const NSString* key) const;
    const Entries& entries() const { return entries_; }

private:
    Entries entries_;
};
