#include <Foundation/Foundation.h>
#include <WebKit/ScriptValue.h>

#include "DescribeValue.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The virtual machine that the tests' contexts share. It is never torn down: the engine's
// teardown of a machine trips the undefined-behaviour sanitizer's check of its own objects.
JSCVirtualMachine* sharedMachine() {
    static JSCVirtualMachine* machine = jsc_virtual_machine_new();
    return machine;
}

class ScriptValueTest : public testing::Test {
protected:
    ScriptValueTest() : context_(jsc_context_new_with_virtual_machine(sharedMachine())) {}
    ~ScriptValueTest() override { g_object_unref(context_); }

    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        // Whenever these values make the engine collect garbage, its collector stops threads with
        // a signal that ThreadSanitizer holds back until the thread calls into the C library: the
        // two then wait on each other, or the collector faults, now and then (seen with large
        // strings, deep nesting and a few thousand objects alike). The conversion runs on one
        // thread, so ThreadSanitizer has nothing to check here; the other builds run these tests.
        GTEST_SKIP() << "the engine's collector and ThreadSanitizer's signal handling deadlock";
#endif
    }

    Strong<NSObject> convert(const std::string& script) {
        JSCValue* value = jsc_context_evaluate(context_, script.c_str(), -1);
        Strong<NSObject> object = foundationObjectFromScriptValue(value);
        g_object_unref(value);
        return object;
    }

    // Converts a string made by `script` and checks its code units.
    void expectCodeUnits(const std::string& script, const std::u16string& expected) {
        Strong<NSObject> object = convert(script);
        auto* string = dynamic_cast<NSString*>(object.get());
        ASSERT_NE(string, nullptr) << script << " gave " << describe(object.get());
        EXPECT_EQ(string->characters(), expected) << script << " gave " << describe(string);
    }

    JSCContext* context_;
};

TEST_F(ScriptValueTest, ConvertsEachKind) {
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        {"'plain text'", "\"plain text\""},
        {"''", "\"\""},
        {"42.5", "42.5"},
        {"-0", "-0"},
        {"NaN", "nan"},
        {"true", "true"},
        {"false", "false"},
        {"1", "1"},  // a number, not a boolean
        {"null", "null"},
        {"undefined", "nil"},
        {"(function () {})", "nil"},
        {"(() => 1)", "nil"},
        {"Symbol('s')", "nil"},
        {"new Date(1500)", "date(1.5)"},
        {"new Date(-86400000)", "date(-86400)"},
        {"new (class extends Date {})(2000)", "date(2)"},
        {"[]", "[]"},
        {"({})", "{}"},
        {"[1, 'two', true, null, [3, [4]]]", "[1,\"two\",true,null,[3,[4]]]"},
        {"[undefined, () => 0, Symbol('s')]", "[null,null,null]"},
        {"[1, , 3]", "[1,null,3]"},
        {"[new Date(0), {d: new Date(3000)}]", "[date(0),{\"d\":date(3)}]"},
        {"({b: 1, a: 'x', n: null, list: [false], inner: {deep: {}}})",
         "{\"a\":\"x\",\"b\":1,\"inner\":{\"deep\":{}},\"list\":[false],\"n\":null}"},
        {"({kept: 1, u: undefined, f() {}, g: () => 0, s: Symbol('s'), [Symbol('k')]: 2})", "{\"kept\":1}"},
        {"(() => { const o = Object.create({inherited: 1}); Object.defineProperty(o, 'hidden', {value: 2}); "
         "o.own = 3; return o; })()",
         "{\"own\":3}"},
        {"({2: 'b', 1: 'a'})", "{\"1\":\"a\",\"2\":\"b\"}"},
        {"(() => { const shared = {v: 1}; return [shared, {again: shared}, shared]; })()",
         "[{\"v\":1},{\"again\":{\"v\":1}},{\"v\":1}]"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(convert(c.script).get()), c.expected) << c.script;
}

TEST_F(ScriptValueTest, KeepsEveryCodeUnitOfAString) {
    struct Case {
        const char* script;
        std::u16string expected;
    };
    const Case cases[] = {
        {"'open-preferences'", u"open-preferences"},
        {"'open-preferences\\uD800'", u"open-preferences\xD800"},
        {"'\\uDC00open-preferences'", u"\xDC00open-preferences"},
        {"'open-pre\\0ferences'", u"open-pre\0ferences"s},
        {"'\\0'", u"\0"s},
        {"'open-pref\\u0435rences'", u"open-pref\u0435rences"},  // a Cyrillic letter that looks like e
        {"'caf\\u00e9 \\u{1F600}'", u"caf\u00e9 \U0001F600"},
        {"'\\uD83D\\uDE00\\uD83D'", u"\xD83D\xDE00\xD83D"},
    };
    for (const Case& c : cases) expectCodeUnits(c.script, c.expected);

    Strong<NSString> request = NSString::withUTF8("open-preferences");
    Strong<NSObject> loneSurrogate = convert("'open-preferences\\uD800'");
    ASSERT_NE(dynamic_cast<NSString*>(loneSurrogate.get()), nullptr);
    EXPECT_FALSE(static_cast<NSString*>(loneSurrogate.get())->isEqualToString(request.get()));

    // An array whose only element is the text stays an array.
    Strong<NSObject> wrapped = convert("['open-preferences']");
    ASSERT_EQ(dynamic_cast<NSString*>(wrapped.get()), nullptr);
    auto* array = dynamic_cast<NSArray*>(wrapped.get());
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->count(), 1u);
    EXPECT_TRUE(dynamic_cast<NSString*>(array->objectAtIndex(0))->isEqualToString(request.get()));

    // Keys keep their code units too.
    EXPECT_EQ(describe(convert("({'k\\uD800': 1, 'a\\0b': 2, '\\u0435': 3})").get()),
              "{\"\\u0435\":3,\"a\\u0000b\":2,\"k\\uD800\":1}");
}

TEST_F(ScriptValueTest, ConvertsTenMegabyteStringsIntact) {
    const std::size_t repeats = 10 * 1024 * 1024 / 8;  // "ab\u00e9\u{1F600}" is 8 bytes of UTF-8
    std::u16string repeated;
    for (std::size_t i = 0; i < repeats; ++i) repeated += u"ab\u00e9\U0001F600";

    struct Case {
        const char* name;
        std::string script;
        std::u16string expected;
    };
    const Case cases[] = {
        {"well-formed", "'ab\\u00e9\\u{1F600}'.repeat(" + std::to_string(repeats) + ")", repeated},
        {"lone surrogate and NUL at the end",
         "'ab\\u00e9\\u{1F600}'.repeat(" + std::to_string(repeats) + ") + '\\uD800\\0'", repeated + u"\xD800\0"s},
    };
    for (const Case& c : cases) {
        JSCValue* value = jsc_context_evaluate(context_, c.script.c_str(), -1);
        Strong<NSObject> object = foundationObjectFromScriptValue(value);
        g_object_unref(value);

        auto* string = dynamic_cast<NSString*>(object.get());
        ASSERT_NE(string, nullptr) << c.name;
        EXPECT_EQ(string->length(), c.expected.size()) << c.name;
        EXPECT_TRUE(string->characters() == c.expected) << c.name;
    }
}

// The one element of a one-element array or dictionary, or null.
NSObject* onlyElementOf(NSObject* object) {
    if (auto* array = dynamic_cast<NSArray*>(object)) return array->count() == 1 ? array->objectAtIndex(0) : nullptr;
    if (auto* dictionary = dynamic_cast<NSDictionary*>(object))
        return dictionary->count() == 1 ? dictionary->entries()[0].second.get() : nullptr;
    return nullptr;
}

TEST_F(ScriptValueTest, ConvertsDeepNestingWithoutRecursion) {
    const std::string depth = "100000";
    for (const char* wrap : {"[v]", "{next: v}"}) {
        std::string script =
            "(() => { let v = 'bottom'; for (let i = 0; i < " + depth + "; ++i) v = " + wrap + "; return v; })()";
        // Every level is held on its own while the chain is walked, and let go of outermost
        // first, so that the release never runs down the whole chain at once.
        std::vector<Strong<NSObject>> levels{convert(script)};
        while (NSObject* inner = onlyElementOf(levels.back().get())) levels.emplace_back(inner);
        EXPECT_EQ(levels.size(), std::stoul(depth) + 1) << wrap;
        EXPECT_EQ(describe(levels.back().get()), "\"bottom\"") << wrap;
        for (auto& level : levels) level = nullptr;
    }
}

// The processor time this thread has used: unlike the time on the clock, it does not grow when
// other work crowds the machine.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Visiting every place would take many seconds; the sanitizers slow what little is done tenfold.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSecondsForTenMillionHoles = 5;
#else
constexpr double kSecondsForTenMillionHoles = 0.5;
#endif

TEST_F(ScriptValueTest, AnArrayCostsWhatItHoldsNotTheLengthItDeclares) {
    const std::string sparse = "(() => { const a = []; a.length = 1e7; a[5] = 'five'; a[9999999] = true; "
                               "a.name = 'not an element'; return a; })()";
    JSCValue* value = jsc_context_evaluate(context_, sparse.c_str(), -1);
    double started = threadSeconds();
    Strong<NSObject> object = foundationObjectFromScriptValue(value);
    double took = threadSeconds() - started;
    g_object_unref(value);
    auto* array = dynamic_cast<NSArray*>(object.get());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->count(), 10000000u);
    EXPECT_EQ(describe(array->objectAtIndex(5)), "\"five\"");
    EXPECT_EQ(describe(array->objectAtIndex(9999999)), "true");
    for (std::size_t hole : {0u, 4u, 6u, 9999998u}) EXPECT_EQ(array->objectAtIndex(hole), NSNull::null()) << hole;
    EXPECT_THROW(array->objectAtIndex(10000000), std::out_of_range);
    EXPECT_LT(took, kSecondsForTenMillionHoles) << "the holes were visited";

    // Holes among elements, and elements with no Foundation form, read as NSNull alike.
    EXPECT_EQ(describe(convert("(() => { const a = [1, , undefined, () => 0, 5]; a[8] = 'x'; return a; })()").get()),
              "[1,null,null,null,5,null,null,null,\"x\"]");
}

TEST_F(ScriptValueTest, ConvertsASliceAtATimeToTheSameResult) {
    const std::string script = "(() => { const list = Array.from({length: 3000}, (_, i) => ({i, s: 's' + i})); "
                               "const holey = []; holey[70000] = list; holey[2] = 'x'.repeat(600000) + '\\uD800'; "
                               "return {holey, deep: [[[list]]]}; })()";
    std::string whole = describe(convert(script).get());

    JSCValue* value = jsc_context_evaluate(context_, script.c_str(), -1);
    ScriptValueConversion conversion(value);
    g_object_unref(value);  // the conversion holds it
    int slices = 1;
    while (!conversion.advance(std::chrono::steady_clock::now())) ++slices;  // the least work each time
    EXPECT_GT(slices, 100);
    EXPECT_EQ(describe(conversion.result().get()), whole);
}

TEST_F(ScriptValueTest, TurnsReferencesBackToAnEnclosingValueIntoNull) {
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        {"const a = [1]; a.push(a); a", "[1,null]"},
        {"const o = {name: 'o'}; o.self = o; o", "{\"name\":\"o\",\"self\":null}"},
        {"const p = {name: 'p'}; p.children = [{parent: p}, [p]]; p",
         "{\"children\":[{\"parent\":null},[null]],\"name\":\"p\"}"},
        // The same object reached again once it no longer encloses the place is converted again.
        {"const q = {}; const r = [q, q]; q.up = r; r", "[{\"up\":null},{\"up\":null}]"},
    };
    for (const Case& c : cases) {
        Strong<NSObject> object = convert(c.script);
        EXPECT_EQ(describe(object.get()), c.expected) << c.script;
        EXPECT_EQ(object->retainCount(), 1u) << c.script << ": the result holds itself";
    }
}

}  // namespace