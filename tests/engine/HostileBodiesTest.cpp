// Message bodies that cost little to post and much to convert, in the real engine: an array that
// declares a million places and holds next to nothing, long arrays, wide objects, deep nesting
// and a long string. Each arrives whole and in order, and the web view's handling of them
// never holds up the main loop for long. (The engine's own delivery of a body, before it reaches
// the web view, is the engine's: about a second per million places, which no handler can shorten;
// so the places here are a million, not the ten million of the benchmark, for the test to stay
// quick on a busy machine.)
#include "EngineHarness.h"
#include "objc/AutoreleasePool.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// One message after another, the last the text "last".
constexpr char kPage[] = R"(<!doctype html>
<meta charset="utf-8">
<script>
const post = (value) => window.webkit.messageHandlers.bodies.postMessage(value);
const sparse = (length, elements) => { const a = []; a.length = length; Object.assign(a, elements); return a; };
post(sparse(1e6, {5: "five", 999999: true}));
post(Array.from({length: 2e5}, (_, i) => i));
post(Object.fromEntries(Array.from({length: 5e4}, (_, i) => ["k" + i, i])));
post((() => { let v = "bottom"; for (let i = 0; i < 20000; ++i) v = {next: v}; return v; })());
post("x".repeat(8 * 1024 * 1024));
post("last");
</script>
)";

// The window answers within a second of any message: the longest that the main thread's own work
// holds up its loop. Processor time, so that a crowded machine does not count.
constexpr double kLongestBusySeconds = 1;

TEST(HostileBodies, ArriveWholeAndInOrderWithoutHoldingUpTheMainLoop) {
    engine::start();
    char pattern[] = "/tmp/brindlo-hostile-bodies-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path folder = pattern;
    std::ofstream(folder / "page.html") << kPage;

    auto recorder = makeObject<engine::MessageRecorder>();
    {
        engine::ShownWebView shown = engine::showWebView();
        engine::MainLoopWatch watch;
        // Connected before the web view's own handler, so it runs first: the engine has done its
        // part by then.
        g_signal_connect(shown.webView->configuration()->userContentController()->manager(),
                         "script-message-received::bodies",
                         G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer watch) {
                             static_cast<engine::MainLoopWatch*>(watch)->discount();
                         }),
                         &watch);
        shown.webView->configuration()->userContentController()->addScriptMessageHandlerName(
            recorder.get(), NSString::withUTF8("bodies").get());
        AutoreleasePool pool;
        ASSERT_NE(shown.webView->loadFileURLAllowingReadAccessToURL(
                      NSURL::fileURLWithPath((folder / "page.html").string(), NO).get(),
                      NSURL::fileURLWithPath(folder.string(), YES).get()),
                  nullptr);
        EXPECT_TRUE(engine::runUntil([&] { return recorder->messages.size() >= 6; }, 100))
            << recorder->messages.size() << " of 6 arrived";
        EXPECT_LT(watch.longestBusy(), kLongestBusySeconds) << "on the clock: " << watch.longestStall() << " s";
        shown.webView->configuration()->userContentController()->removeScriptMessageHandlerForName(
            NSString::withUTF8("bodies").get());
    }
    fs::remove_all(folder);
    ASSERT_EQ(recorder->messages.size(), 6u);
    auto body = [&](std::size_t index) { return recorder->messages[index]->body(); };

    auto* sparse = dynamic_cast<NSArray*>(body(0));
    ASSERT_NE(sparse, nullptr);
    EXPECT_EQ(sparse->count(), 1000000u);
    auto* five = dynamic_cast<NSString*>(sparse->objectAtIndex(5));
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->UTF8String(), "five");
    auto* last = dynamic_cast<NSNumber*>(sparse->objectAtIndex(999999));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isBoolean() && last->boolValue());
    for (std::size_t hole : {0u, 4u, 6u, 999998u}) EXPECT_EQ(sparse->objectAtIndex(hole), NSNull::null()) << hole;

    auto* numbers = dynamic_cast<NSArray*>(body(1));
    ASSERT_NE(numbers, nullptr);
    ASSERT_EQ(numbers->count(), 200000u);
    for (std::size_t i : {0u, 1u, 100000u, 199999u})
        EXPECT_EQ(dynamic_cast<NSNumber*>(numbers->objectAtIndex(i))->doubleValue(), static_cast<double>(i));

    auto* wide = dynamic_cast<NSDictionary*>(body(2));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->count(), 50000u);
    auto* value = dynamic_cast<NSNumber*>(wide->objectForKey(NSString::withUTF8("k49999").get()));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->doubleValue(), 49999);

    int levels = 0;
    NSObject* level = body(3);
    while (auto* dictionary = dynamic_cast<NSDictionary*>(level)) {
        ASSERT_EQ(dictionary->count(), 1u) << "at depth " << levels;
        level = dictionary->entries()[0].second.get();
        ++levels;
    }
    EXPECT_EQ(levels, 20000);

    auto* large = dynamic_cast<NSString*>(body(4));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->length(), 8u * 1024 * 1024);

    auto* lastText = dynamic_cast<NSString*>(body(5));
    ASSERT_NE(lastText, nullptr);
    EXPECT_EQ(lastText->UTF8String(), "last");
}

}  // namespace
