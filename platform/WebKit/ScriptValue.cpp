#include "WebKit/ScriptValue.h"

#include "Foundation/NSValues.h"

#include <jsc/jsc.h>

// A first conversion: text, numbers, booleans and null.
Strong<NSObject> foundationObjectFromScriptValue(JSCValue* value) {
    if (!value) return nullptr;
    if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        Strong<NSObject> string = NSString::withUTF8(text ? text : "");
        g_free(text);
        return string;
    }
    if (jsc_value_is_boolean(value)) return NSNumber::numberWithBool(jsc_value_to_boolean(value));
    if (jsc_value_is_number(value)) return NSNumber::numberWithDouble(jsc_value_to_double(value));
    if (jsc_value_is_null(value)) return Strong<NSObject>(NSNull::null());
    return nullptr;
}
