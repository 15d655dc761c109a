/*
 * Turns a Foundation value into a fixed text by testing its class in turn and recursing into
 * arrays and dictionaries, so two values compare equal as texts exactly when their descriptions
 * match; any other class becomes "?".
 */
#include "DescribeValue.h"

#include <algorithm>
#include <cstdio>
#include <vector>

std::string describe(NSObject* object) {
    if (!object) return "nil";
    if (object == NSNull::null()) return "null";
    if (auto* number = dynamic_cast<NSNumber*>(object)) {
        // Booleans are caught before the %g formatting, so true prints as "true" and not "1".
        if (number->isBoolean()) return number->boolValue() ? "true" : "false";
        char text[32];
        // %g keeps six significant digits: 42 gives "42", -0.5 gives "-0.5", 1234567 gives
        // "1.23457e+06".
        std::snprintf(text, sizeof text, "%g", number->doubleValue());
        return text;
    }
    if (auto* date = dynamic_cast<NSDate*>(object)) {
        char text[48];
        std::snprintf(text, sizeof text, "date(%g)", date->timeIntervalSince1970());
        return text;
    }
    if (auto* string = dynamic_cast<NSString*>(object)) {
        std::string text = "\"";
        for (char16_t unit : string->characters()) {
            if (unit >= 0x20 && unit < 0x7f) {
                text += static_cast<char>(unit);
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", unit);
                text += escape;
            }
        }
        return text + "\"";
    }
    if (auto* array = dynamic_cast<NSArray*>(object)) {
        std::string text = "[";
        for (std::size_t i = 0; i < array->count(); ++i) text += (i ? "," : "") + describe(array->objectAtIndex(i));
        return text + "]";
    }
    if (auto* dictionary = dynamic_cast<NSDictionary*>(object)) {
        std::vector<std::string> entries;
        for (const auto& [key, value] : dictionary->entries())
            entries.push_back(describe(key.get()) + ":" + describe(value.get()));
        // Sorting the whole "key:value" texts gives one order whatever order the dictionary yields
        // its entries in.
        std::sort(entries.begin(), entries.end());
        std::string text = "{";
        // The length is above one only once an entry follows the opening brace.
        for (const std::string& entry : entries) text += (text.size() > 1 ? "," : "") + entry;
        return text + "}";
    }
    return "?";
}
