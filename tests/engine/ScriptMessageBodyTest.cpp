// Script message bodies in the real engine: a page posts values of every kind to a handler, and
// the handler gets them as Foundation objects, strings with every UTF-16 code unit kept.
#include "DescribeValue.h"
#include "EngineHarness.h"
#include "objc/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

using BodyRecorder = engine::MessageRecorder;

// A web view whose handler "bodies" records what a page, written to a folder of its own, posts.
class ScriptMessageBodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::start();
        char pattern[] = "/tmp/brindlo-message-bodies-XXXXXX";
        // mkdtemp rewrites the six X's in place, so `pattern` now holds the new folder's name.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        shown_ = engine::showWebView();
        // The name given here is the one the page's script reaches as
        // window.webkit.messageHandlers.bodies.
        shown_.webView->configuration()->userContentController()->addScriptMessageHandlerName(
            recorder_.get(), NSString::withUTF8("bodies").get());
    }

    void TearDown() override { fs::remove_all(folder_); }

    // Loads a page that posts the value of each expression in turn, and waits for them all.
    void post(const std::vector<std::string>& expressions) {
        std::ofstream page(folder_ / "page.html");
        page << "<!doctype html>\n<meta charset=\"utf-8\">\n<script>\n"
                "const post = (value) => window.webkit.messageHandlers.bodies.postMessage(value);\n";
        // Each expression becomes its own post call, in order, so message i carries the value of
        // expression i. body(i) relies on this.
        for (const std::string& expression : expressions) page << "post(" << expression << ");\n";
        page << "</script>\n";
        page.close();

        AutoreleasePool pool;  // for the navigation that the load returns
        // Read access is granted to the whole folder, named as a directory by the trailing slash
        // and YES, not just to the page itself.
        ASSERT_NE(shown_.webView->loadFileURLAllowingReadAccessToURL(
                      NSURL::fileURLWithPath((folder_ / "page.html").string(), NO).get(),
                      NSURL::fileURLWithPath(folder_.string() + "/", YES).get()),
                  nullptr);
        // The wait uses >= rather than ==, so an extra message does not make it time out. It fails
        // only when fewer bodies arrive than were posted.
        ASSERT_TRUE(engine::runUntil([&] { return recorder_->messages.size() >= expressions.size(); }, 60))
            << "only " << recorder_->messages.size() << " of " << expressions.size() << " bodies arrived";
        for (const auto& message : recorder_->messages) EXPECT_EQ(describe(message->name()), "\"bodies\"");
    }

    // at() throws if fewer messages than `index + 1` were recorded.
    NSObject* body(std::size_t index) const { return recorder_->messages.at(index)->body(); }

    fs::path folder_;
    engine::ShownWebView shown_;
    // The recorder is made along with the fixture, so it exists before SetUp registers it.
    Strong<BodyRecorder> recorder_ = makeObject<BodyRecorder>();
};

TEST_F(ScriptMessageBodyTest, ArriveAsFoundationObjectsOfTheirKind) {
    struct Case {
        const char* script;
        const char* expected;
    };
    // Top-level undefined gives nil, array holes and undefined elements become null, and undefined
    // members of objects are dropped. A Date of 1500 ms arrives as 1.5. An object met again inside
    // itself becomes null, while one shared by two siblings is copied into both places.
    const Case cases[] = {
        {"'plain'", "\"plain\""},
        {"42.5", "42.5"},
        {"1", "1"},
        {"true", "true"},
        {"null", "null"},
        {"undefined", "nil"},
        {"new Date(1500)", "date(1.5)"},
        {"[1, , 'x', null, undefined, [false]]", "[1,null,\"x\",null,null,[false]]"},
        {"({b: 1, a: {d: new Date(-2000), list: []}, u: undefined, n: null})",
         "{\"a\":{\"d\":date(-2),\"list\":[]},\"b\":1,\"n\":null}"},
        {"(() => { const o = {name: 'o'}; o.self = o; o.list = [o, {up: o}]; return o; })()",
         "{\"list\":[null,{\"up\":null}],\"name\":\"o\",\"self\":null}"},
        {"(() => { const shared = {v: 1}; return [shared, shared]; })()", "[{\"v\":1},{\"v\":1}]"},
    };
    std::vector<std::string> scripts;
    for (const Case& c : cases) scripts.emplace_back(c.script);
    post(scripts);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(describe(body(i)), cases[i].expected) << cases[i].script;
}

TEST_F(ScriptMessageBodyTest, StringsKeepEveryCodeUnit) {
    struct Case {
        const char* script;
        std::u16string expected;
    };
    // These are near copies of the request: a lone high surrogate, an embedded NUL, a Cyrillic
    // U+0435 in place of "e", and a full surrogate pair followed by a lone low surrogate.
    const Case cases[] = {
        {"'open-preferences'", u"open-preferences"},
        {"'open-preferences\\uD800'", u"open-preferences\xD800"},
        {"'open-pre\\0ferences'", u"open-pre\0ferences"s},
        {"'open-pref\\u0435rences'", u"open-pref\u0435rences"},
        {"'\\u{1F600}\\uDE00'", u"\U0001F600\xDE00"},
    };
    std::vector<std::string> scripts;
    for (const Case& c : cases) scripts.emplace_back(c.script);
    scripts.emplace_back("['open-preferences']");
    // This is 4 * 1024 * 1024 repetitions of three code units, 12,582,912 units, plus a lone
    // surrogate at the very end.
    scripts.emplace_back("'ab\\u00e9'.repeat(4 * 1024 * 1024) + '\\uD800'");
    post(scripts);

    Strong<NSString> request = NSString::withUTF8("open-preferences");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto* string = dynamic_cast<NSString*>(body(i));
        ASSERT_NE(string, nullptr) << cases[i].script << " gave " << describe(body(i));
        EXPECT_EQ(string->characters(), cases[i].expected) << cases[i].script << " gave " << describe(string);
        // Only case 0 spells the request exactly. Each other case must compare unequal despite
        // looking alike.
        EXPECT_EQ(string->isEqualToString(request.get()), i == 0) << cases[i].script;  // only the first is the request
    }

    // The two extra scripts come after the cases, so the array is at index 5 and the large string
    // at index 6.
    auto* array = dynamic_cast<NSArray*>(body(std::size(cases)));
    ASSERT_NE(array, nullptr) << describe(body(std::size(cases)));
    EXPECT_EQ(describe(array), "[\"open-preferences\"]");

    auto* large = dynamic_cast<NSString*>(body(std::size(cases) + 1));
    ASSERT_NE(large, nullptr);
    std::u16string expected;
    for (int i = 0; i < 4 * 1024 * 1024; ++i) expected += u"ab\u00e9";
    expected += u'\xD800';
    EXPECT_EQ(large->length(), expected.size());
    // EXPECT_TRUE rather than EXPECT_EQ, so that a failure does not print two strings of more than
    // twelve million units.
    EXPECT_TRUE(large->characters() == expected);
}

// The engine's own serialisation of a posted value takes the web process down somewhere between
// 25,000 and 30,000 levels of nesting; the unit tests show 100,000 on this side.
TEST_F(ScriptMessageBodyTest, DeepBodiesArriveWhole) {
    // 20,000 levels lies below the range given in the comment above.
    const int depth = 20000;
    post({"(() => { let v = 'bottom'; for (let i = 0; i < " + std::to_string(depth) +
          "; ++i) v = [v]; return v; })()"});
    int levels = 0;
    NSObject* level = body(0);
    // Every level must be an array of one element. The loop stops at the first value that is not
    // an array, which must be the string at the bottom.
    while (auto* array = dynamic_cast<NSArray*>(level)) {
        ASSERT_EQ(array->count(), 1u) << "at depth " << levels;
        level = array->objectAtIndex(0);
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(describe(level), "\"bottom\"");
}

}  // namespace
