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
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

TEST(MainQueue, RunsBlocksFromManyThreadsOnTheMainThreadInTheOrderEachPostedThem) {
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
    events.push_back("posted");
    ASSERT_TRUE(turnUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events, (std::vector<std::string>{"posted", "first starts", "first returns", "second runs"}));
}

TEST(MainQueue, LetsGoOfABlockOnceItHasRun) {
    auto captured = makeObject<NSObject>();
    dispatch_async(dispatch_get_main_queue(), [captured] {});
    EXPECT_EQ(captured->retainCount(), 2u);
    MainQueue::runPending();
    EXPECT_EQ(captured->retainCount(), 1u);
}

}  // namespace
