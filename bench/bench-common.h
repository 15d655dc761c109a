// What the benchmark's programs share, so that each pair is timed and driven the same way.
#pragma once

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace bench {

// Milliseconds since this process was started. bench/run.sh puts the moment just before the
// exec in BENCH_EXEC_REALTIME, as bash's $EPOCHREALTIME ("seconds.microseconds"); the process's
// own start time in /proc is counted in 10 ms ticks, too coarse for this.
inline double millisecondsSinceExec() {
    static const long long execMicroseconds = [] {
        const char* text = std::getenv("BENCH_EXEC_REALTIME");
        if (!text) {
            std::fprintf(stderr, "BENCH_EXEC_REALTIME is not set: run this through bench/run.sh\n");
            std::exit(2);
        }
        char* fraction = nullptr;
        long long seconds = std::strtoll(text, &fraction, 10);
        long long microseconds = *fraction == '.' ? std::strtoll(fraction + 1, nullptr, 10) : 0;
        return seconds * 1000000 + microseconds;
    }();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long nowNanoseconds = now.tv_sec * 1000000000LL + now.tv_nsec;
    return static_cast<double>(nowNanoseconds - execMicroseconds * 1000) / 1e6;
}

// The peak resident memory of this process so far (VmHWM), in kilobytes.
inline long peakResidentKilobytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kilobytes = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1) break;
    std::fclose(status);
    return kilobytes;
}

// Reads back what the page shows: "unknown" until show() has run, then "on" or "off".
inline constexpr char kReadStateScript[] = R"js(document.body ? document.body.dataset.state : "unknown")js";

inline constexpr int kMessages = 1000;

// 999 texts that are not the request, then the request: the handler sees kMessages in all.
inline constexpr char kPostMessagesScript[] = R"js(
for (let i = 1; i < 1000; ++i) window.webkit.messageHandlers.controller.postMessage("message " + i);
window.webkit.messageHandlers.controller.postMessage("open-preferences");
)js";

// Then one message that costs little to post: an array whose length is ten million and that holds
// nothing; a second later, the request, which ends the measurement.
inline constexpr char kPostSparseArrayScript[] = R"js(
const sparse = []; sparse.length = 1e7;
window.webkit.messageHandlers.controller.postMessage(sparse);
setTimeout(() => window.webkit.messageHandlers.controller.postMessage("open-preferences"), 1000);
)js";

// Notes the longest time the main thread goes without turning its loop, from start() on: a timer
// at high priority that should fire every millisecond, and the longest gap between its turns.
class LongestStall {
public:
    void start() {
        last_ = millisecondsSinceExec();
        g_timeout_add_full(G_PRIORITY_HIGH, 1, tick, this, nullptr);
    }
    double milliseconds() const { return longest_; }

private:
    static gboolean tick(gpointer data) {
        auto* stall = static_cast<LongestStall*>(data);
        double now = millisecondsSinceExec();
        if (now - stall->last_ > stall->longest_) stall->longest_ = now - stall->last_;
        stall->last_ = now;
        return G_SOURCE_CONTINUE;
    }
    double last_ = 0;
    double longest_ = 0;
};

[[noreturn]] inline void giveUp(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    std::exit(1);
}

}  // namespace bench
