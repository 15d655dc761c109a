// The main queue's hand-off against a raw GLib idle source, measured the same way. A background
// thread posts work to the main thread, whose GLib main loop turns as the application's does
// (one autorelease pool per turn), with the main queue attached to it.
//   main-queue-handoff main-queue   posts with dispatch_async(dispatch_get_main_queue(), ...)
//   main-queue-handoff idle         posts with g_idle_add
// First single posts to a main loop that is idle and waiting, one at a time: the latency from
// the post to the run, p50 and p99. Then a burst: kBurst posts as fast as the thread can make
// them, and the blocks run per second from the first post to the last run.
#include <Dispatch/Dispatch.h>
#include <Dispatch/MainQueue.h>
#include <objc/AutoreleasePool.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLatencySamples = 1000;
constexpr int kBurst = 1'000'000;
// Long enough after a run for the main loop to be back asleep in poll() before the next post.
constexpr auto kPause = std::chrono::microseconds(300);

using Clock = std::chrono::steady_clock;

bool viaMainQueue = false;
std::vector<Clock::time_point> postedAt(kLatencySamples);
std::vector<double> latencyMicroseconds(kLatencySamples);
std::atomic<int> samplesRun{0};
int burstRun = 0;  // main thread only
Clock::time_point burstStarted, burstFinished;
std::atomic<bool> finished{false};

void runSample(int index) {
    latencyMicroseconds[index] = std::chrono::duration<double, std::micro>(Clock::now() - postedAt[index]).count();
    samplesRun.store(index + 1, std::memory_order_release);
}

void runBurstItem() {
    if (++burstRun < kBurst) return;
    burstFinished = Clock::now();
    finished = true;
}

gboolean idleSample(gpointer index) {
    runSample(GPOINTER_TO_INT(index));
    return G_SOURCE_REMOVE;
}

gboolean idleBurstItem(gpointer) {
    runBurstItem();
    return G_SOURCE_REMOVE;
}

void postSample(int index) {
    if (viaMainQueue) dispatch_async(dispatch_get_main_queue(), [index] { runSample(index); });
    else g_idle_add(idleSample, GINT_TO_POINTER(index));
}

void postBurstItem() {
    if (viaMainQueue) dispatch_async(dispatch_get_main_queue(), [] { runBurstItem(); });
    else g_idle_add(idleBurstItem, nullptr);
}

void post() {
    for (int i = 0; i < kLatencySamples; ++i) {
        while (samplesRun.load(std::memory_order_acquire) < i) std::this_thread::sleep_for(std::chrono::microseconds(20));
        std::this_thread::sleep_for(kPause);
        postedAt[i] = Clock::now();
        postSample(i);
    }
    while (samplesRun.load(std::memory_order_acquire) < kLatencySamples) std::this_thread::sleep_for(kPause);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    burstStarted = Clock::now();
    for (int i = 0; i < kBurst; ++i) postBurstItem();
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "main-queue" && mode != "idle") {
        std::fprintf(stderr, "usage: main-queue-handoff main-queue|idle\n");
        return 2;
    }
    viaMainQueue = mode == "main-queue";
    MainQueue::attachToMainContext();  // for both: the idle source competes with an attached, empty queue

    std::thread poster(post);
    while (!finished) {
        AutoreleasePool pool;
        g_main_context_iteration(nullptr, TRUE);
    }
    poster.join();

    double burstSeconds = std::chrono::duration<double>(burstFinished - burstStarted).count();
    std::printf("p50_us=%.3f p99_us=%.3f burst_per_s=%.0f\n", percentile(latencyMicroseconds, 0.50),
                percentile(latencyMicroseconds, 0.99), kBurst / burstSeconds);
    return 0;
}
