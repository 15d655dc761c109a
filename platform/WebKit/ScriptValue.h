// Script values as Foundation objects.
#pragma once

#include "objc/Strong.h"

typedef struct _JSCValue JSCValue;

// Converts `value` by its kind: a string to NSString (every UTF-16 code unit kept, an embedded
// NUL and a lone surrogate included), a number or a boolean to NSNumber, null to NSNull, a Date
// to NSDate, an array to NSArray, any other object to NSDictionary of its own enumerable
// properties. Undefined, functions and symbols give null. Deep and cyclic values are converted
// without recursion; a reference back to a value that encloses it becomes NSNull, so the result
// never holds itself.
Strong<NSObject> foundationObjectFromScriptValue(JSCValue* value);
