/*
 * Checks how the controller handles script messages. Only a body that is exactly the text
 * open-preferences sends a preferences request to the fake services, and each such message sends
 * its own request. The stored handler holds neither the controller, the user content controller
 * nor the message. post() builds a message named controller and hands it straight to
 * userContentControllerDidReceiveScriptMessage. The Quit cases call the handler inside a death
 * test: the process must exit with code 0 from the main queue after the handler returns, and
 * answerThenDrain exits with 3 otherwise.
 */
#include "Doubles.h"
#include "ExtensionIdentifier.h"

#include <Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>

namespace {

class MessageHandling : public testing::Test {
protected:
    // Drains blocks left by earlier tests, so runPending counts here include only this test's
    // blocks.
    void SetUp() override { MainQueue::runPending(); }
    // Delivers a message with `body`, and hands it back.
    Strong<WKScriptMessage> post(Strong<NSObject> body) {
        auto message = makeObject<WKScriptMessage>(std::move(body), NSString::withUTF8("controller"), nullptr);
        controller->userContentControllerDidReceiveScriptMessage(userContent.get(), message.get());
        return message;
    }

    FakeExtensionServices services;
    Strong<ViewController> controller = makeViewController();
    Strong<WKUserContentController> userContent = makeObject<WKUserContentController>();
};

TEST_F(MessageHandling, OnlyTheExactRequestTextAsksForTheSettings) {
    // Built from UTF-16 code units, so the cases with a lone surrogate or an embedded NUL reach
    // the controller as they are written.
    auto text = [](std::u16string characters) -> Strong<NSObject> { return NSString::withCharacters(characters); };
    std::pair<const char*, Strong<NSObject>> ignored[] = {
        {"other case", text(u"Open-Preferences")},
        {"prefix", text(u"open-preferences-now")},
        {"part", text(u"open-pref")},
        {"empty", text(u"")},
        {"blank before", text(u" open-preferences")},
        {"line end after", text(u"open-preferences\n")},
        {"Cyrillic o", text(u"\u043epen-preferences")},
        {"NUL after", text(std::u16string(u"open-preferences") + u'\0')},
        {"lone surrogate after", text(u"open-preferences\xD800")},
        {"number", NSNumber::numberWithDouble(1)},
        {"boolean", NSNumber::numberWithBool(YES)},
        {"array", makeObject<NSArray>(std::vector<Strong<NSObject>>{text(u"open-preferences")})},
        {"dictionary", makeObject<NSDictionary>(NSDictionary::Entries{{NSString::withUTF8("open-preferences"),
                                                                       text(u"open-preferences")}})},
        {"null", Strong<NSObject>(NSNull::null())},
        {"date", makeObject<NSDate>(0.0)},
        {"nothing", nullptr},
    };
    // Each body is checked right after it is posted, so the label names the first body that
    // wrongly sent a request.
    for (auto& [name, body] : ignored) {
        post(body);
        EXPECT_TRUE(services.preferencesRequests.empty()) << name;
    }

    // Posted last, so a count of exactly one also shows that none of the ignored bodies sent a
    // request.
    post(text(u"open-preferences"));
    ASSERT_EQ(services.preferencesRequests.size(), 1u);
    EXPECT_EQ(services.preferencesRequests[0].identifier, kExtensionIdentifier);
    EXPECT_EQ(MainQueue::runPending(), 0u) << "nothing happens until the browser answers";
}

TEST_F(MessageHandling, EachRequestTextSendsARequestOfItsOwn) {
    post(NSString::withUTF8("open-preferences"));
    post(NSString::withUTF8("open-preferences"));
    ASSERT_EQ(services.preferencesRequests.size(), 2u);
    // The two requests carry different handler objects, so the second does not reuse the first
    // one's handler.
    EXPECT_NE(services.preferencesRequests[0].handler.object(), services.preferencesRequests[1].handler.object());
}

TEST_F(MessageHandling, TheSettingsHandlerHoldsNothing) {
    std::size_t controllerCount = controller->retainCount();
    std::size_t userContentCount = userContent->retainCount();
    auto text = NSString::withUTF8("open-preferences");
    auto message = post(text);
    ASSERT_EQ(services.preferencesRequests.size(), 1u);
    EXPECT_EQ(controller->retainCount(), controllerCount);
    EXPECT_EQ(userContent->retainCount(), userContentCount);
    EXPECT_EQ(message->retainCount(), 1u) << "only the test holds the message";
    // Two references, the test's and the message's, so the handler kept no reference to the text.
    EXPECT_EQ(text->retainCount(), 2u) << "only the test and the message hold its text";
    // The request list's reference is the only one on the handler.
    EXPECT_EQ(services.preferencesRequests[0].handler.object()->retainCount(), 1u);
}

TEST_F(MessageHandling, WithoutAnAnswerTheApplicationStaysOpen) {
    post(NSString::withUTF8("open-preferences"));
    // Without an answer, nothing is queued that could quit.
    EXPECT_EQ(MainQueue::runPending(), 0u);
}

// The answer, given on `thread` (or on the main thread when it is null), with `error`; then the
// process says it is still running and drains the main queue, where it should quit.
void answerThenDrain(SFSafariShowPreferencesHandler handler, bool onAnotherThread, NSError* error) {
    if (onAnotherThread) {
        // join makes the handler return, and the captured references stay valid, before the first
        // message is written.
        std::thread([&] { handler(error); }).join();
    } else {
        handler(error);
    }
    // Released before draining, so the quit cannot depend on this copy still being alive.
    handler = nullptr;
    // The expected output is exactly this line, so the quit must come from runPending and not from
    // inside the handler.
    std::fputs("the handler has returned and the application still runs\n", stderr);
    MainQueue::runPending();
    std::fputs("the main queue ran and the application did not quit\n", stderr);
    // Exit code 3 tells a drain that did not quit apart from the expected 0.
    std::exit(3);
}

struct QuitCase {
    const char* name;
    bool onAnotherThread;
    bool withError;
};

void PrintTo(const QuitCase& quit, std::ostream* out) { *out << quit.name; }

class Quit : public MessageHandling, public testing::WithParamInterface<QuitCase> {};

TEST_P(Quit, TheApplicationQuitsFromTheMainQueueOnceTheBrowserHasAnswered) {
    // The threadsafe style runs the death test in a freshly started copy of the test binary rather
    // than a plain fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    post(NSString::withUTF8("open-preferences"));
    // Copied out, so the death test's child calls its own reference while the request list keeps
    // another.
    auto handler = services.preferencesRequests[0].handler;
    auto error = makeObject<NSError>("SFErrorDomain", 3, "could not show");
    EXPECT_EXIT(answerThenDrain(handler, GetParam().onAnotherThread, GetParam().withError ? error.get() : nullptr),
                testing::ExitedWithCode(0), "^the handler has returned and the application still runs\n$");
}

INSTANTIATE_TEST_SUITE_P(MessageHandling, Quit,
                         testing::Values(QuitCase{"SuccessOnAnotherThread", true, false},
                                         QuitCase{"ErrorOnAnotherThread", true, true},
                                         QuitCase{"SuccessOnTheMainThread", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
