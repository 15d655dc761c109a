// The stand-in's own extension services and its system version, driven by its settings.
#include <Foundation/Foundation.h>
#include <SafariServices/ExtensionServices.h>
#include <StandIn/Settings.h>
#include <objc/MainThread.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The fixture installs its own bundle as the main bundle and points StandIn at the member
// `settings`. TearDown resets both to nullptr, so no later test reaches settings that were
// destroyed along with the fixture.
class StandInServices : public testing::Test {
protected:
    void SetUp() override {
        bundle = makeObject<NSBundle>(BRINDLO_BUNDLE_PATH);
        NSBundle::replaceMainBundle(bundle.get());
        StandIn::replaceSettings(&settings);
    }
    void TearDown() override {
        StandIn::replaceSettings(nullptr);
        NSBundle::replaceMainBundle(nullptr);
    }

    // This state is shared by the test thread and the handler and is guarded by `mutex`. The
    // defaults are chosen so that a handler that never runs leaves every check failing: `answered`
    // stays false, and `onMainThread` and `insideTheCall` stay true.
    struct Answer {
        std::mutex mutex;
        std::condition_variable changed;
        bool callReturned = false;
        bool answered = false;
        bool onMainThread = true;
        bool insideTheCall = true;
        int enabled = -1;  // -1: no state
        std::string error;
    };

    // Asks for the state of `identifier` and waits up to `wait` for the answer. The handler
    // waits until the call has returned: a handler run inside the call would wait in vain, and
    // so is told apart from one that merely runs early on another thread.
    std::shared_ptr<Answer> askState(const std::string& identifier, std::chrono::milliseconds wait) {
        // Because the handler holds a copy of the shared_ptr, the Answer outlives askState when
        // the handler runs late or never runs. The silent test counts those copies.
        auto answer = std::make_shared<Answer>();
        SFSafariExtensionManager::getStateOfSafariExtensionWithIdentifierCompletionHandler(
            NSString::withUTF8(identifier).get(), [answer](SFSafariExtensionState* state, NSError* error) {
                std::unique_lock lock(answer->mutex);
                // The wait is bounded to 2 s so that a handler run synchronously inside the call,
                // where `callReturned` can never become true, finishes instead of blocking
                // forever.
                answer->changed.wait_for(lock, std::chrono::seconds(2), [&] { return answer->callReturned; });
                answer->answered = true;
                answer->onMainThread = isMainThread();
                // The result comes from whether the wait ended on its predicate or timed out.
                answer->insideTheCall = !answer->callReturned;
                if (state) answer->enabled = state->isEnabled();
                if (error) answer->error = error->localizedDescription();
                answer->changed.notify_all();
            });
        std::unique_lock lock(answer->mutex);
        // `callReturned` is set under the lock before notifying, so a handler that is already
        // waiting wakes up. `wait_for` releases the mutex while it waits, which lets the handler
        // take it.
        answer->callReturned = true;
        answer->changed.notify_all();
        // With the silent setting, this wait uses up all of `wait` and `answered` stays false.
        answer->changed.wait_for(lock, wait, [&] { return answer->answered; });
        return answer;
    }

    StandIn::Settings settings;
    Strong<NSBundle> bundle;
    const std::string ownExtension = BRINDLO_EXTENSION_IDENTIFIER_FOR_TESTS;
};

TEST_F(StandInServices, AnswersTheStateItIsSetToOnAThreadOfItsOwnAfterTheCall) {
    using enum StandIn::ExtensionStateAnswer;
    struct Case {
        StandIn::ExtensionStateAnswer setting;
        int enabled;
        bool error;
    } cases[] = {{enabled, 1, false}, {disabled, 0, false}, {error, -1, true}, {none, -1, false}};
    for (const Case& c : cases) {
        // The settings are installed by pointer, so changing the member between cases changes the
        // next answer without installing them again.
        settings.extensionState = c.setting;
        auto answer = askState(ownExtension, std::chrono::seconds(5));
        ASSERT_TRUE(answer->answered);
        EXPECT_FALSE(answer->onMainThread);
        EXPECT_FALSE(answer->insideTheCall);
        EXPECT_EQ(answer->enabled, c.enabled);
        EXPECT_EQ(!answer->error.empty(), c.error);
    }
}

TEST_F(StandInServices, AnUnknownExtensionGetsAnError) {
    settings.extensionState = StandIn::ExtensionStateAnswer::enabled;
    // An identifier other than the test's own extension gets an error naming it, even while the
    // setting is `enabled`.
    auto answer = askState("org.example.Other.Extension", std::chrono::seconds(5));
    ASSERT_TRUE(answer->answered);
    EXPECT_EQ(answer->enabled, -1);
    EXPECT_NE(answer->error.find("org.example.Other.Extension"), std::string::npos);
}

TEST_F(StandInServices, HoldsAHandlerUntilItHasCalledIt) {
    settings.extensionState = StandIn::ExtensionStateAnswer::disabled;
    // `captured` lives inside the handler's copies, so its retain count shows whether those copies
    // are gone. A count of 1 means only the test's Strong still holds it.
    auto captured = makeObject<NSObject>();
    std::mutex mutex;
    std::condition_variable called;
    bool done = false;
    SFSafariExtensionManager::getStateOfSafariExtensionWithIdentifierCompletionHandler(
        NSString::withUTF8(ownExtension).get(), [captured, &mutex, &called, &done](SFSafariExtensionState*, NSError*) {
            std::lock_guard lock(mutex);
            done = true;
            called.notify_all();
        });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(called.wait_for(lock, std::chrono::seconds(5), [&] { return done; }));
    }
    // The handler may be released only after it has signalled `done`, so the count is polled for
    // up to 500 × 2 ms, or 1 s.
    for (int i = 0; i < 500 && captured->retainCount() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(captured->retainCount(), 1u) << "the handler, and what it holds, go once it has run";
}

TEST_F(StandInServices, SilentNeverAnswersAndKeepsTheHandler) {
    settings.extensionState = StandIn::ExtensionStateAnswer::silent;
    auto answer = askState(ownExtension, std::chrono::milliseconds(300));
    EXPECT_FALSE(answer->answered);
    // The count of 2 is the test's `answer` plus the copy inside the handler that was kept without
    // being called.
    EXPECT_EQ(answer.use_count(), 2) << "the unanswered handler still holds its captures";
}

// `readSettings` reads the STANDIN_ environment variables. An unknown value makes it return
// nothing and fill `problem` with the quoted value and the list of accepted values.
TEST(StandInSettings, TakesKnownValuesAndNamesTheValuesOfOneItDoesNotKnow) {
    setenv("STANDIN_EXTENSION_STATE", "maybe", 1);
    std::string problem;
    EXPECT_FALSE(StandIn::readSettings(&problem));
    EXPECT_EQ(problem, "STANDIN_EXTENSION_STATE=\"maybe\" is not a value it takes; use one of: enabled, disabled, "
                       "error, none, silent");
    setenv("STANDIN_EXTENSION_STATE", "enabled", 1);
    setenv("STANDIN_SHOW_PREFERENCES", "error", 1);
    setenv("STANDIN_OS_VERSION", "12.6", 1);
    // The variable is set, but set to an empty string, to check that this counts the same as
    // unset.
    setenv("STANDIN_TRACE", "", 1);
    auto read = StandIn::readSettings(&problem);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->extensionState, StandIn::ExtensionStateAnswer::enabled);
    EXPECT_EQ(read->showPreferences, StandIn::ShowPreferencesAnswer::error);
    EXPECT_EQ(read->osVersion.minorVersion, 6);
    EXPECT_EQ(read->traceDescriptor, -1) << "an empty trace setting, as an unset one, traces nothing";
    // The environment belongs to the whole process, so the variables are removed to keep them from
    // reaching other tests.
    unsetenv("STANDIN_EXTENSION_STATE");
    unsetenv("STANDIN_SHOW_PREFERENCES");
    unsetenv("STANDIN_OS_VERSION");
    unsetenv("STANDIN_TRACE");
}

TEST(StandInSettings, QuotesAValueWithWhatATerminalWouldActOnEscaped) {
    struct Case {
        std::string value, quoted;
    } cases[] = {
        {"maybe", R"("maybe")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"en\x1b[31mabled", R"("en\x1b[31mabled")"},
        {"a\nb\tc\rd\x7f", R"("a\nb\tc\x0dd\x7f")"},
        {"\xff\xfe\xe2\x80", R"("\xff\xfe\xe2\x80")"},               // not UTF-8, and a cut sequence
        {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},  // letters and signs stay
        {"\xe2\x80\xae\xe2\x80\xa8\xc2\x85\xc2\xa0", R"("\u{202e}\u{2028}\u{85}\u{a0}")"},
    };
    for (const auto& [value, quoted] : cases) EXPECT_EQ(StandIn::quoted(value), quoted);

    // Long values are cut to a result under 100 bytes that ends with the original byte count. The
    // all-escape value checks that the cap applies after escaping, where each byte grows to four
    // characters.
    for (const std::string& value : {std::string(100000, 'x'), std::string(100000, '\x1b')}) {
        std::string quoted = StandIn::quoted(value);
        EXPECT_LT(quoted.size(), 100u) << quoted;
        EXPECT_TRUE(quoted.ends_with("\"... (100000 bytes)")) << quoted;
    }
    // 59 bytes plus the two quotes make 61, which is still under the cut, so the value is kept
    // whole.
    EXPECT_EQ(StandIn::quoted(std::string(59, 'x')), '"' + std::string(59, 'x') + '"') << "short enough: kept whole";
}

TEST(StandInVersion, ParsesOneToThreeNumbersAndNothingElse) {
    struct Case {
        const char* text;
        bool valid;
        long major, minor, patch;
    } cases[] = {{"13", true, 13, 0, 0},     {"12.6", true, 12, 6, 0},  {"13.0.0", true, 13, 0, 0},
                 {"10.14.6", true, 10, 14, 6}, {"", false, 0, 0, 0},    {"13.", false, 0, 0, 0},
                 {"13.0.0.1", false, 0, 0, 0}, {"v13", false, 0, 0, 0}, {"13.x", false, 0, 0, 0},
                 {"-1", false, 0, 0, 0}};
    for (const Case& c : cases) {
        auto version = StandIn::parseVersion(c.text);
        ASSERT_EQ(version.has_value(), c.valid) << c.text;
        // An invalid text has no fields to compare, so its checks stop at `has_value`.
        if (!version) continue;
        EXPECT_EQ(version->majorVersion, c.major) << c.text;
        EXPECT_EQ(version->minorVersion, c.minor) << c.text;
        EXPECT_EQ(version->patchVersion, c.patch) << c.text;
    }
}

TEST(StandInVersion, ThirteenZeroZeroIsTheFirstVersionAtLeastThirteen) {
    StandIn::Settings settings;
    // The parts are compared in order of rank, not as separate fields: 12.99.99 is below 13.0.0,
    // and 13.0.1 is above it.
    std::pair<NSOperatingSystemVersion, bool> cases[] = {
        {{13, 0, 0}, true}, {{12, 99, 99}, false}, {{12, 6, 0}, false}, {{14, 0, 0}, true}, {{13, 0, 1}, true}};
    for (auto& [running, atLeast13] : cases) {
        settings.osVersion = running;
        StandIn::replaceSettings(&settings);
        EXPECT_EQ(NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({13, 0, 0}), atLeast13)
            << running.majorVersion << "." << running.minorVersion << "." << running.patchVersion;
    }
    // `settings` is local to this test, so the pointer is cleared before the object goes out of
    // scope.
    StandIn::replaceSettings(nullptr);
}

}  // namespace
