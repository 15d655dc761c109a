#include "WebKit/ScriptValue.h"

#include "Foundation/NSValues.h"

#include <jsc/jsc.h>

#include <charconv>
#include <memory>
#include <string_view>
#include <vector>

namespace {

struct Unref {
    void operator()(JSCValue* value) const { g_object_unref(value); }
};
using OwnedValue = std::unique_ptr<JSCValue, Unref>;

// What the conversion asks of the script side, evaluated once per conversion in the value's own
// context, and only for containers and dates. The objects that enclose the value being converted
// are kept here, in script, because only script can tell whether two values are one object.
constexpr char kHelpersScript[] = R"js(
(() => {
    const enclosing = new Set();
    return {
        // An array's elements, or an object's own enumerable keys and their values in turn;
        // null when `container` encloses the value it is reached from.
        open(container) {
            if (enclosing.has(container)) return null;
            enclosing.add(container);
            if (Array.isArray(container)) return container;
            const keysAndValues = [];
            for (const key of Object.keys(container)) keysAndValues.push(key, container[key]);
            return keysAndValues;
        },
        close(container) { enclosing.delete(container); },
        isDate: (value) => value instanceof Date,
    };
})()
)js";

// An array or object whose elements are being converted.
struct Container {
    OwnedValue value;
    OwnedValue elements;  // what `open` gave for it
    bool isArray = false;
    std::size_t count = 0;  // of elements, or of an object's key-value pairs
    std::size_t next = 0;
    std::vector<Strong<NSObject>> arrayElements;
    NSDictionary::Entries entries;
    Strong<NSString> pendingKey;  // the key of the element now converted in a container of its own
};

// Converts one value and everything it holds, depth first. The containers still open wait on a
// work stack of the converter's own, not on the C stack, so that no depth of nesting can
// overflow it.
class Converter {
public:
    explicit Converter(JSCContext* context) : context_(context) {}

    Strong<NSObject> convert(JSCValue* root) {
        if (!isContainer(root)) return convertLeaf(root);
        if (!open(root)) return nullptr;
        while (true) {
            Container& top = open_.back();
            if (top.next < top.count) {
                convertNextElement(top);  // may open a container on top of `top`
                continue;
            }
            Strong<NSObject> finished = closeTop();
            if (open_.empty()) return finished;
            add(open_.back(), std::move(finished));
        }
    }

private:
    bool isContainer(JSCValue* value) {
        if (jsc_value_is_array(value)) return true;
        if (!jsc_value_is_object(value) || jsc_value_is_function(value)) return false;
        OwnedValue isDate(callHelper("isDate", value));
        return !jsc_value_to_boolean(isDate.get());
    }

    static JSCValue* elementAt(JSCValue* array, std::size_t index) {
        return jsc_value_object_get_property_at_index(array, static_cast<guint>(index));
    }

    // Any value that is not a container; null for what has no Foundation form.
    Strong<NSObject> convertLeaf(JSCValue* value) {
        if (jsc_value_is_string(value)) return convertString(value);
        if (jsc_value_is_number(value)) return NSNumber::numberWithDouble(jsc_value_to_double(value));
        if (jsc_value_is_boolean(value)) return NSNumber::numberWithBool(jsc_value_to_boolean(value));
        if (jsc_value_is_null(value)) return Strong<NSObject>(NSNull::null());
        // An object that is no container is a Date.
        if (jsc_value_is_object(value) && !jsc_value_is_function(value)) {
            OwnedValue time(jsc_value_object_invoke_method(value, "getTime", G_TYPE_NONE));
            return makeObject<NSDate>(jsc_value_to_double(time.get()) / 1000);
        }
        return nullptr;  // undefined, a function, a symbol
    }

    // Strings are read through their JSON text, which writes every code unit that UTF-8 cannot
    // carry (a lone surrogate, a NUL, the controls) as an escape: the engine's own conversion to
    // UTF-8 would drop a lone surrogate and stop at a NUL.
    static Strong<NSString> convertString(JSCValue* string) {
        gchar* json = jsc_value_to_json(string, 0);
        Strong<NSString> text = json ? stringFromJSON(json) : nullptr;
        g_free(json);
        return text ? text : NSString::withCharacters({});
    }

    // The characters of a JSON string literal, such as "a\uD800b".
    static Strong<NSString> stringFromJSON(std::string_view json) {
        if (json.size() < 2 || json.front() != '"' || json.back() != '"') return nullptr;
        json = json.substr(1, json.size() - 2);
        std::u16string characters;
        characters.reserve(json.size());
        while (!json.empty()) {
            std::size_t escape = json.find('\\');
            Strong<NSString> run = NSString::withUTF8(json.substr(0, escape));
            if (!run) return nullptr;
            characters += run->characters();
            if (escape == std::string_view::npos) break;
            if (escape + 1 >= json.size()) return nullptr;
            char kind = json[escape + 1];
            std::size_t used = 2;
            switch (kind) {
            case '"': case '\\': case '/': characters += static_cast<char16_t>(kind); break;
            case 'b': characters += u'\b'; break;
            case 'f': characters += u'\f'; break;
            case 'n': characters += u'\n'; break;
            case 'r': characters += u'\r'; break;
            case 't': characters += u'\t'; break;
            case 'u': {
                if (escape + 6 > json.size()) return nullptr;
                unsigned unit = 0;
                auto digits = json.substr(escape + 2, 4);
                auto [end, error] = std::from_chars(digits.data(), digits.data() + 4, unit, 16);
                if (error != std::errc() || end != digits.data() + 4) return nullptr;
                characters += static_cast<char16_t>(unit);
                used = 6;
                break;
            }
            default:
                return nullptr;
            }
            json.remove_prefix(escape + used);
        }
        return NSString::withCharacters(std::move(characters));
    }

    void convertNextElement(Container& top) {
        std::size_t index = top.next++;
        OwnedValue element;
        if (top.isArray) {
            element.reset(elementAt(top.elements.get(), index));
        } else {
            OwnedValue key(elementAt(top.elements.get(), 2 * index));
            top.pendingKey = convertString(key.get());
            element.reset(elementAt(top.elements.get(), 2 * index + 1));
        }
        if (!isContainer(element.get())) add(top, convertLeaf(element.get()));
        else if (!open(element.get())) add(top, Strong<NSObject>(NSNull::null()));
    }

    // Puts `value` on the work stack; NO, and nothing done, when it encloses the place it is
    // reached from (or its elements could not be read).
    BOOL open(JSCValue* value) {
        Container container;
        container.elements.reset(callHelper("open", value));
        if (!jsc_value_is_array(container.elements.get())) return NO;
        container.value.reset(JSC_VALUE(g_object_ref(value)));
        container.isArray = jsc_value_is_array(value);
        OwnedValue length(jsc_value_object_get_property(container.elements.get(), "length"));
        container.count = static_cast<std::size_t>(jsc_value_to_double(length.get()));
        if (!container.isArray) container.count /= 2;
        open_.push_back(std::move(container));
        return YES;
    }

    // Takes the container on top off the work stack, returning what it became.
    Strong<NSObject> closeTop() {
        Container top = std::move(open_.back());
        open_.pop_back();
        g_object_unref(callHelper("close", top.value.get()));
        if (top.isArray) return makeObject<NSArray>(std::move(top.arrayElements));
        return makeObject<NSDictionary>(std::move(top.entries));
    }

    // An array keeps a place for every element; an object leaves out what has no Foundation form.
    static void add(Container& container, Strong<NSObject> object) {
        if (container.isArray) {
            container.arrayElements.push_back(object ? std::move(object) : Strong<NSObject>(NSNull::null()));
        } else if (object) {
            container.entries.emplace_back(std::move(container.pendingKey), std::move(object));
        }
    }

    JSCValue* callHelper(const char* name, JSCValue* argument) {
        if (!helpers_) helpers_.reset(jsc_context_evaluate(context_, kHelpersScript, -1));
        return jsc_value_object_invoke_method(helpers_.get(), name, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
    }

    JSCContext* context_;
    OwnedValue helpers_;
    std::vector<Container> open_;
};

}  // namespace

Strong<NSObject> foundationObjectFromScriptValue(JSCValue* value) {
    if (!value) return nullptr;
    return Converter(jsc_value_get_context(value)).convert(value);
}
