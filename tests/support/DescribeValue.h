// An exact, compact picture of a Foundation value, for assertions on converted script values.
#pragma once

#include <Foundation/Foundation.h>

#include <string>

// Strings quoted with every unit outside ASCII written as \uXXXX, booleans apart from numbers,
// NSNull as null, a missing object as nil, and a dictionary's entries in the order of their keys.
std::string describe(NSObject* object);
