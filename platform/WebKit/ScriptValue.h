// Script values as Foundation objects.
#pragma once

#include "objc/Strong.h"

#include <chrono>
#include <memory>

typedef struct _JSCValue JSCValue;

// Converts `value` by its kind, never by its text: a string to NSString (every UTF-16 code unit
// kept, an embedded NUL and a lone surrogate included), a number or a boolean to NSNumber, null
// to NSNull, a Date to NSDate (its time in seconds since 1970), an array to NSArray in index
// order, any other object to NSDictionary of its own enumerable string-keyed properties.
// Undefined, functions and symbols give null; inside an array such an element (or a hole) becomes
// NSNull, inside an object such a property is left out. Deep and cyclic values are converted
// without recursion; a reference back to a value that encloses it becomes NSNull, so the result
// never holds itself. An object reached twice without a cycle is converted twice. The cost grows
// with what the value holds, not with the length an array declares: its holes cost nothing.
Strong<NSObject> foundationObjectFromScriptValue(JSCValue* value);

// The same conversion done a slice at a time, so that a large value need not hold up the thread
// that converts it: advance() until it answers YES, then take the result.
class ScriptValueConversion {
public:
    explicit ScriptValueConversion(JSCValue* value);  // holds `value` until the conversion is done
    ~ScriptValueConversion();
    ScriptValueConversion(const ScriptValueConversion&) = delete;
    ScriptValueConversion& operator=(const ScriptValueConversion&) = delete;

    // Converts until the whole value is done (YES) or `deadline` has passed (NO).
    BOOL advance(std::chrono::steady_clock::time_point deadline);
    Strong<NSObject> result() const;

private:
    class Converter;
    std::unique_ptr<Converter> converter_;
};
