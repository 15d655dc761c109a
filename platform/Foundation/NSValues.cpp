/*
 * Lookups for the value classes: an array searched by index, which may have holes, and a
 * dictionary searched by key.
 */
#include "Foundation/NSValues.h"

#include <algorithm>
#include <stdexcept>

NSNull* NSNull::null() {
    static NSNull* instance = new NSNull;  // never released
    return instance;
}

NSArray::NSArray(std::size_t count, std::vector<std::size_t> indices, std::vector<Strong<NSObject>> objects)
    : count_(count), indices_(std::move(indices)), objects_(std::move(objects)) {
    if (objects_.size() == count_) indices_.clear();  // no holes
}

NSObject* NSArray::objectAtIndex(std::size_t index) const {
    if (index >= count_) throw std::out_of_range("NSArray index past its count");
    if (indices_.empty() && objects_.size() == count_) return objects_[index].get();
    // A binary search over the ascending indices: with count 5 and indices {1, 3}, index 3 finds
    // position 1 and its object, while index 2 lands on 3 and gives NSNull.
    auto found = std::lower_bound(indices_.begin(), indices_.end(), index);
    if (found == indices_.end() || *found != index) return NSNull::null();
    return objects_[static_cast<std::size_t>(found - indices_.begin())].get();
}

NSObject* NSDictionary::objectForKey(const NSString* key) const {
    // A linear scan; when a key appears twice, the first entry wins.
    for (const auto& [entryKey, value] : entries_)
        if (entryKey->isEqualToString(key)) return value.get();
    return nullptr;
}
