// Extension services that answer every state query later, from one of several threads, in random
// order and after a random delay: enabled, disabled, or an error.
#pragma once

#include "SafariServices/ExtensionServices.h"
#include "objc/AutoreleasePool.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// While it lives, this replaces the extension services. getState only queues each handler, and a
// pool of worker threads answers the queued handlers later.
class RandomAnswers : public StandIn::ExtensionServices {
public:
    enum class Answer { enabled, disabled, error };

    explicit RandomAnswers(int threads = 4) {
        // It is installed before the workers start. The destructor uninstalls it only after every
        // worker has returned, so no answer arrives afterwards.
        StandIn::replaceExtensionServices(this);
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this, i] { work(i); });
    }
    ~RandomAnswers() override {
        // A worker stops only when it sees finishing_ and finds the queue empty, so queries
        // already asked are still answered before the join completes.
        finishing_ = true;
        for (auto& worker : workers_) worker.join();
        StandIn::replaceExtensionServices(nullptr);
    }

    // Never answers on the caller's thread; the push and the count happen together under the lock.
    void getState(Strong<NSString>, SFSafariExtensionStateHandler handler) override {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(handler));
        ++asked_;
    }
    // The handler is dropped without being called.
    void showPreferences(Strong<NSString>, SFSafariShowPreferencesHandler) override {}

    // Waits until every query asked so far has been answered.
    bool waitUntilAllAnswered(std::chrono::seconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        // The counters are atomic, so this polls them without the lock; answered_ catches up with
        // asked_ once every handler has returned.
        while (answered_ < asked_) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The index follows the enum: enabled is 0, disabled 1, error 2.
    int answered(Answer answer) const { return counts_[static_cast<int>(answer)]; }
    int asked() const { return asked_; }

private:
    void work(int seed) {
        // Each worker gets a fixed, distinct seed: worker 0 starts from 1 and worker 1 from 7920.
        // The draws repeat per worker, though thread timing still varies.
        std::mt19937 random(static_cast<unsigned>(seed) * 7919u + 1u);
        for (;;) {
            SFSafariExtensionStateHandler handler;
            {
                std::lock_guard lock(mutex_);
                if (!pending_.empty()) {
                    // Any of the waiting queries, not the oldest: answers come in random order.
                    std::size_t pick = std::uniform_int_distribution<std::size_t>(0, pending_.size() - 1)(random);
                    handler = std::move(pending_[pick]);
                    pending_.erase(pending_.begin() + static_cast<long>(pick));
                }
            }
            if (!handler) {
                if (finishing_) return;
                // An idle worker polls every 200 µs.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            // The delay of 0 to 1500 µs happens outside the lock, so other workers keep taking
            // queries meanwhile.
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1500)(random)));
            // Each of the three answers is equally likely.
            auto answer = static_cast<Answer>(std::uniform_int_distribution<int>(0, 2)(random));
            {
                AutoreleasePool pool;
                if (answer == Answer::error) {
                    handler(nullptr, makeObject<NSError>("SFErrorDomain", 2, "no state").get());
                } else {
                    handler(makeObject<SFSafariExtensionState>(answer == Answer::enabled).get(), nullptr);
                }
                // Resetting the handler inside the pool lets whatever its destruction autoreleases
                // be drained on this thread.
                handler = nullptr;
            }
            // The answer is counted only after the handler has returned, so a true result from
            // waitUntilAllAnswered means every handler has finished.
            ++counts_[static_cast<int>(answer)];
            ++answered_;
        }
    }

    std::mutex mutex_;
    std::vector<SFSafariExtensionStateHandler> pending_;
    std::vector<std::thread> workers_;
    std::atomic<bool> finishing_{false};
    std::atomic<int> asked_{0};
    std::atomic<int> answered_{0};
    std::atomic<int> counts_[3] = {0, 0, 0};
};
