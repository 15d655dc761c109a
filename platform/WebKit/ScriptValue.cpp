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

// What the conversion asks of the script side, put once into each context whose values are
// converted (a context of this process, never a page's), and asked only for long strings,
// containers and dates. Each conversion makes helpers of its own, which keep the objects that enclose the
// value being converted, in script, because only script can tell whether two values are one
// object.
//
// A container is read through a cursor, a slice at a time. An array is read by index while it
// has an element at each; from its first hole on, only the elements it really has are visited,
// found with for-in, which the engine answers from what the array holds: an array whose length is
// ten million and that holds nothing costs nothing to walk. Elements that have no Foundation form
// (undefined, functions, symbols) are passed over here, in script, where that costs little: in an
// array they read as NSNull, as holes do, and in an object they are left out. A long string is
// read in pieces too, so that no one step of the conversion takes long.
constexpr char kHelpersGlobal[] = "__brindloScriptValueHelpers";
constexpr char kHelpersScript[] = R"js(
globalThis.__brindloScriptValueHelpers = {
  // The helpers of one conversion.
  make: () => {
    const enclosing = new Set();
    const hasNoForm = (value) => value === undefined || typeof value === "function" || typeof value === "symbol";
    function* indicesOf(array, from) {
        for (const key in array) {
            const index = Number(key);
            if (index >= from && index < 4294967295 && String(index) === key && Object.hasOwn(array, key)) yield index;
        }
    }
    function* keysOf(object) {
        for (const key of Object.keys(object)) yield key;
    }
    return {
        // A cursor over an array's elements, or over an object's own enumerable keys and their
        // values; null when `container` encloses the value it is reached from.
        open(container) {
            if (typeof container === "string") return {container, isString: true, length: container.length, position: 0};
            if (enclosing.has(container)) return null;
            enclosing.add(container);
            const isArray = Array.isArray(container);
            return {container, isArray, length: isArray ? container.length : 0, position: 0,
                    keys: isArray ? null : keysOf(container)};
        },
        // The cursor's next elements as [key, value, key, value, …], from a slice of some
        // thousands of places; null once all are taken. An array's keys are its indices.
        take(cursor) {
            if (cursor.isString) {
                if (cursor.position >= cursor.length) return null;
                const piece = cursor.container.slice(cursor.position, cursor.position + 262144);
                cursor.position += piece.length;
                return [piece];
            }
            const taken = [];
            const container = cursor.container;
            for (let looked = 0; looked < 16384 && taken.length < 1024; ++looked) {
                let key;
                if (cursor.keys) {
                    const next = cursor.keys.next();
                    if (next.done) return taken.length ? taken : null;
                    key = next.value;
                } else {
                    key = cursor.position;
                    if (key >= cursor.length) return taken.length ? taken : null;
                    if (!(key in container)) {
                        cursor.keys = indicesOf(container, key);
                        continue;
                    }
                    cursor.position = key + 1;
                }
                const value = container[key];
                if (!hasNoForm(value)) taken.push(key, value);
            }
            return taken;
        },
        close(cursor) { enclosing.delete(cursor.container); },
        isDate: (value) => value instanceof Date,
    };
  },
};
)js";

// A string longer than this, in UTF-8, is read in pieces (of 262,144 code units, in the script).
constexpr gsize kLongStringBytes = 1024 * 1024;

// An array or object whose elements are being converted.
struct Container {
    OwnedValue cursor;  // what `open` gave for it
    OwnedValue taken;   // what `take` gave last
    bool isArray = false;
    bool isString = false;  // a long string, read in pieces into `characters`
    std::u16string characters;
    std::size_t length = 0;  // of an array, its holes counted
    std::size_t takenCount = 0;  // of the key-value pairs in `taken`
    std::size_t next = 0;
    std::vector<std::size_t> arrayIndices;
    std::vector<Strong<NSObject>> arrayElements;
    NSDictionary::Entries entries;
    // The place of the element now converted in a container of its own.
    std::size_t pendingIndex = 0;
    Strong<NSString> pendingKey;
};

}  // namespace

// Converts one value and everything it holds, depth first. The containers still open wait on a
// work stack of the converter's own, not on the C stack, so that no depth of nesting can
// overflow it, and so that the work can stop at any element and go on later.
class ScriptValueConversion::Converter {
public:
    explicit Converter(JSCValue* root)
        : context_(jsc_value_get_context(root)), root_(JSC_VALUE(g_object_ref(root))) {}

    BOOL advance(std::chrono::steady_clock::time_point deadline) {
        if (done_) return YES;
        if (!started_) {
            started_ = true;
            if (!isContainer(root_.get())) return finish(convertLeaf(root_.get()));
            if (!open(root_.get())) return finish(nullptr);
        }
        for (unsigned steps = 1;; ++steps) {
            if (steps % 64 == 0 && std::chrono::steady_clock::now() >= deadline) return NO;
            Container& top = open_.back();
            if (top.next < top.takenCount) {
                convertNextElement(top);  // may open a container on top of `top`
                continue;
            }
            if (take(top)) continue;
            Strong<NSObject> finished = closeTop();
            if (open_.empty()) return finish(std::move(finished));
            add(open_.back(), std::move(finished));
        }
    }

    Strong<NSObject> result() const { return result_; }

private:
    BOOL finish(Strong<NSObject> result) {
        result_ = std::move(result);
        done_ = true;
        root_.reset();
        helpers_.reset();
        shared_.reset();
        return YES;
    }

    bool isContainer(JSCValue* value) {
        if (jsc_value_is_array(value)) return true;
        if (jsc_value_is_string(value)) return isLongString(value);
        if (!jsc_value_is_object(value) || jsc_value_is_function(value)) return false;
        OwnedValue isDate(callHelper("isDate", value));
        return !jsc_value_to_boolean(isDate.get());
    }

    // Whether `string` is long enough to be read in pieces. Its UTF-8 form tells at the cost of
    // a copy, which is small beside a call into script for every message.
    static bool isLongString(JSCValue* string) {
        GBytes* bytes = jsc_value_to_string_as_bytes(string);
        bool isLong = g_bytes_get_size(bytes) > kLongStringBytes;
        g_bytes_unref(bytes);
        return isLong;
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
        if (top.isString) {
            OwnedValue piece(elementAt(top.taken.get(), top.next++));
            top.characters += convertString(piece.get())->characters();
            return;
        }
        std::size_t pair = top.next++;
        OwnedValue key(elementAt(top.taken.get(), 2 * pair));
        if (top.isArray) top.pendingIndex = static_cast<std::size_t>(jsc_value_to_double(key.get()));
        else top.pendingKey = convertString(key.get());
        OwnedValue element(elementAt(top.taken.get(), 2 * pair + 1));
        if (!isContainer(element.get())) add(top, convertLeaf(element.get()));
        else if (!open(element.get())) add(top, Strong<NSObject>(NSNull::null()));
    }

    // Takes the container's next slice of elements, which may be empty; NO when none are left.
    bool take(Container& container) {
        container.taken.reset(callHelper("take", container.cursor.get()));
        container.next = 0;
        container.takenCount = 0;
        if (!jsc_value_is_array(container.taken.get())) return false;
        OwnedValue length(jsc_value_object_get_property(container.taken.get(), "length"));
        container.takenCount = static_cast<std::size_t>(jsc_value_to_double(length.get()));
        if (!container.isString) container.takenCount /= 2;
        return true;
    }

    // Puts `value` on the work stack; NO, and nothing done, when it encloses the place it is
    // reached from (or its elements could not be read).
    BOOL open(JSCValue* value) {
        Container container;
        container.cursor.reset(callHelper("open", value));
        if (!jsc_value_is_object(container.cursor.get())) return NO;
        container.isArray = jsc_value_is_array(value);
        container.isString = jsc_value_is_string(value);
        OwnedValue length(jsc_value_object_get_property(container.cursor.get(), "length"));
        container.length = static_cast<std::size_t>(jsc_value_to_double(length.get()));
        open_.push_back(std::move(container));
        return YES;
    }

    // Takes the container on top off the work stack, returning what it became.
    Strong<NSObject> closeTop() {
        Container top = std::move(open_.back());
        open_.pop_back();
        if (top.isString) return NSString::withCharacters(std::move(top.characters));
        g_object_unref(callHelper("close", top.cursor.get()));
        if (top.isArray)
            return makeObject<NSArray>(top.length, std::move(top.arrayIndices), std::move(top.arrayElements));
        return makeObject<NSDictionary>(std::move(top.entries));
    }

    // An array keeps a place for every element it has; an object leaves out what has no
    // Foundation form.
    static void add(Container& container, Strong<NSObject> object) {
        if (container.isArray) {
            container.arrayIndices.push_back(container.pendingIndex);
            container.arrayElements.push_back(object ? std::move(object) : Strong<NSObject>(NSNull::null()));
        } else if (object) {
            container.entries.emplace_back(std::move(container.pendingKey), std::move(object));
        }
    }

    // What the context holds for every conversion, put there by the first.
    JSCValue* shared() {
        if (shared_) return shared_.get();
        shared_.reset(jsc_context_get_value(context_, kHelpersGlobal));
        if (!jsc_value_is_object(shared_.get())) {
            g_object_unref(jsc_context_evaluate(context_, kHelpersScript, -1));
            shared_.reset(jsc_context_get_value(context_, kHelpersGlobal));
        }
        return shared_.get();
    }

    JSCValue* callHelper(const char* name, JSCValue* argument) {
        if (!helpers_) helpers_.reset(jsc_value_object_invoke_method(shared(), "make", G_TYPE_NONE));
        return jsc_value_object_invoke_method(helpers_.get(), name, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
    }

    JSCContext* context_;
    OwnedValue root_;
    OwnedValue shared_;
    OwnedValue helpers_;
    std::vector<Container> open_;
    bool started_ = false;
    bool done_ = false;
    Strong<NSObject> result_;
};

ScriptValueConversion::ScriptValueConversion(JSCValue* value)
    : converter_(value ? std::make_unique<Converter>(value) : nullptr) {}

ScriptValueConversion::~ScriptValueConversion() = default;

BOOL ScriptValueConversion::advance(std::chrono::steady_clock::time_point deadline) {
    return !converter_ || converter_->advance(deadline);
}

Strong<NSObject> ScriptValueConversion::result() const { return converter_ ? converter_->result() : nullptr; }

Strong<NSObject> foundationObjectFromScriptValue(JSCValue* value) {
    ScriptValueConversion conversion(value);
    conversion.advance(std::chrono::steady_clock::time_point::max());
    return conversion.result();
}
