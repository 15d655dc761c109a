/*
 * Checks the main queue that dispatch_async(dispatch_get_main_queue(), ...) feeds once it is
 * attached to GLib's default main context. Blocks posted from other threads run on the main
 * thread, in the order each thread posted them. A block posted from inside a block waits until the
 * current one returns. A post from another thread wakes a main loop sleeping in g_main_loop_run,
 * and a block's captures are released once it has run. turnUntil and the watchdog bound every
 * wait, so a broken queue fails a test instead of blocking it forever.
 */
#include <Dispatch/Dispatch.h>
#include <Dispatch/MainQueue.h>
#include <objc/MainThread.h>

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Turns the default main context until `done` holds, as the application's run loop does.
bool turnUntil(const std::function<bool()>& done) {
    // The ten-second limit turns a queue that never delivers into a false return rather than an
    // endless loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // TRUE lets the iteration sleep until a source is ready, so the deadline is checked only
        // after each wake-up.
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

TEST(MainQueue, RunsBlocksFromManyThreadsOnTheMainThreadInTheOrderEachPostedThem) {
    // Each test attaches on its own, so none relies on which test ran first.
    MainQueue::attachToMainContext();
    constexpr int kThreads = 4, kBlocks = 2000;
    std::mutex mutex;
    std::vector<std::vector<int>> seen(kThreads);
    bool allOnMain = true;
    int ran = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i)
                dispatch_async(dispatch_get_main_queue(), [&, t, i] {
                    std::lock_guard lock(mutex);
                    seen[t].push_back(i);
                    allOnMain = allOnMain && isMainThread();
                    ++ran;
                });
        });
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(turnUntil([&] { return ran == kThreads * kBlocks; }));
    EXPECT_TRUE(allOnMain);
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), static_cast<std::size_t>(kBlocks));
        // Each thread's indices must read 0 to 1999 in posting order.
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    }
}

TEST(MainQueue, ABlockPostedFromTheMainThreadRunsAfterTheCurrentOneReturns) {
    MainQueue::attachToMainContext();
    std::vector<std::string> events;
    dispatch_async(dispatch_get_main_queue(), [&] {
        events.push_back("first starts");
        dispatch_async(dispatch_get_main_queue(), [&] { events.push_back("second runs"); });
        events.push_back("first returns");
    });
    // Pushed after dispatch_async returns yet expected first, so a post from the main thread never
    // runs the block inline.
    events.push_back("posted");
    ASSERT_TRUE(turnUntil([&] { return events.size() == 4; }));
    // "second runs" must come after "first returns", so a nested post is queued and does not run
    // inside the block that posted it.
    EXPECT_EQ(events, (std::vector<std::string>{"posted", "first starts", "first returns", "second runs"}));
}

// Ends a main loop that nothing else ends, and says so.
struct Watchdog {
    GMainLoop* loop;
    bool fired = false;
    // GLib timeout callback: it records the failure and ends the loop. Returning G_SOURCE_REMOVE
    // removes the source, so it fires at most once.
    static gboolean fire(gpointer data) {
        auto* watchdog = static_cast<Watchdog*>(data);
        watchdog->fired = true;
        g_main_loop_quit(watchdog->loop);
        return G_SOURCE_REMOVE;
    }
};

TEST(MainQueue, ABlockPostedFromAnotherThreadWakesTheSleepingMainLoop) {
    MainQueue::attachToMainContext();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Correct takes microseconds; a lost wake-up waits for some unrelated event, and here only
    // the watchdog comes.
    constexpr auto kBound = std::chrono::seconds(2);
    // Stops after the first failing round, so one lost wake-up is reported once.
    for (int round = 0; round < 3 && !HasFailure(); ++round) {
        Watchdog watchdog{loop};
        // Five seconds, well past kBound, is the only other way g_main_loop_run can end, so a
        // missed wake-up shows as `fired`.
        guint watchdogSource = g_timeout_add_seconds(5, &Watchdog::fire, &watchdog);
        std::chrono::steady_clock::time_point posted;
        // Starts at an hour, so a block that never ran fails the EXPECT_LT.
        std::chrono::steady_clock::duration took = std::chrono::hours(1);
        std::thread poster([&] {
            // Long enough for the main thread to be asleep in its loop when the block comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            posted = std::chrono::steady_clock::now();
            dispatch_async(dispatch_get_main_queue(), [&] {
                took = std::chrono::steady_clock::now() - posted;
                g_main_loop_quit(loop);
            });
        });
        g_main_loop_run(loop);
        poster.join();
        // A fired source has already removed itself by returning G_SOURCE_REMOVE, so only one that
        // never fired is removed here.
        if (!watchdog.fired) g_source_remove(watchdogSource);
        MainQueue::runPending();  // a block that the loop missed runs now, while what it uses lives
        EXPECT_FALSE(watchdog.fired) << "round " << round << ": the block did not wake the main loop";
        EXPECT_LT(took, kBound) << "round " << round;
    }
    g_main_loop_unref(loop);
}

TEST(MainQueue, LetsGoOfABlockOnceItHasRun) {
    auto captured = makeObject<NSObject>();
    dispatch_async(dispatch_get_main_queue(), [captured] {});
    // The queued copy of the lambda holds one extra reference until it has run: 2 before
    // runPending, 1 after.
    EXPECT_EQ(captured->retainCount(), 2u);
    MainQueue::runPending();
    EXPECT_EQ(captured->retainCount(), 1u);
}

}  // namespace
