// Script values as Foundation objects.
#pragma once

#include "objc/Strong.h"

typedef struct _JSCValue JSCValue;

// Converts `value` by its kind, never by its text: a string to NSString (every UTF-16 code unit
// kept, an embedded NUL and a lone surrogate included), a number or a boolean to NSNumber, null
// to NSNull, a Date to NSDate (its time in seconds since 1970), an array to NSArray in index
// order, any other object to NSDictionary of its own enumerable string-keyed properties.
// Undefined, functions and symbols give null; inside an array such an element (or a hole) becomes
// NSNull, inside an object such a property is left out. Deep and cyclic values are converted
// without recursion; a reference back to a value that encloses it becomes NSNull, so the result
// never holds itself. An object reached twice without a cycle is converted twice.
Strong<NSObject> foundationObjectFromScriptValue(JSCValue* value);
