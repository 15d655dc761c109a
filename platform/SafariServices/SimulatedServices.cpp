// The stand-in's own extension services: they answer from the settings STANDIN_EXTENSION_STATE
// and STANDIN_SHOW_PREFERENCES, on a thread of their own, never inside the call.
#include "Foundation/NSBundle.h"
#include "SafariServices/ExtensionServices.h"
#include "StandIn/Settings.h"
#include "objc/AutoreleasePool.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace StandIn {

namespace {

// Error domain shared by every answer; codes used: 1 for an unknown identifier, 2 for an
// unavailable state, 3 for preferences that could not be shown.
constexpr char kErrorDomain[] = "SFErrorDomain";

// Runs answers one after another on a thread that is never the main thread.
class AnsweringThread {
public:
    // The thread starts on the first post, under the lock, so at most one is ever started; it is
    // detached and uses `this`, so this object must outlive it.
    void post(std::function<void()> answer) {
        std::lock_guard lock(mutex_);
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
        answers_.push_back(std::move(answer));
        ready_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> answer;
            {
                std::unique_lock lock(mutex_);
                // The predicate covers spurious wakeups, and the answer runs after the lock is
                // released, so a handler that posts again does not deadlock.
                ready_.wait(lock, [this] { return !answers_.empty(); });
                answer = std::move(answers_.front());
                answers_.pop_front();
            }
            // A pool per answer: what one answer autoreleases is gathered for that answer, not
            // over the thread's whole life.
            AutoreleasePool pool;
            answer();  // the handler it called goes with it
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> answers_;
    bool started_ = false;
};

class SimulatedServices : public ExtensionServices {
public:
    void getState(Strong<NSString> identifier, SFSafariExtensionStateHandler handler) override {
        // Read at each call, so settings put in place by replaceSettings apply to later requests;
        // silent wins even over an unknown identifier.
        ExtensionStateAnswer answer = settings().extensionState;
        if (answer == ExtensionStateAnswer::silent) return keep(handler.object());
        // Only one identifier is known: the main bundle's identifier plus ".Extension", so "a.b"
        // accepts "a.b.Extension" and nothing else.
        if (identifier->UTF8String() != knownExtensionIdentifier()) {
            std::string message = "no extension with the identifier " + identifier->UTF8String();
            return thread_.post([handler, message] { handler(nullptr, makeObject<NSError>(kErrorDomain, 1, message).get()); });
        }
        thread_.post([handler, answer] {
            switch (answer) {
            case ExtensionStateAnswer::enabled:
            case ExtensionStateAnswer::disabled:
                handler(makeObject<SFSafariExtensionState>(answer == ExtensionStateAnswer::enabled).get(), nullptr);
                break;
            case ExtensionStateAnswer::error:
                handler(nullptr, makeObject<NSError>(kErrorDomain, 2, "the extension's state is not available").get());
                break;
            // Reached by `none`: the handler gets neither a state nor an error; `silent` has
            // already returned above.
            default:
                handler(nullptr, nullptr);
                break;
            }
        });
    }

    void showPreferences(Strong<NSString>, SFSafariShowPreferencesHandler handler) override {
        ShowPreferencesAnswer answer = settings().showPreferences;
        if (answer == ShowPreferencesAnswer::silent) return keep(handler.object());
        thread_.post([handler, answer] {
            if (!handler) return;
            if (answer == ShowPreferencesAnswer::ok) handler(nullptr);
            else handler(makeObject<NSError>(kErrorDomain, 3, "the extension's settings could not be shown").get());
        });
    }

private:
    // A request that is never answered: its handler stays held until the process ends.
    void keep(NSObject* handler) {
        // Its own mutex, apart from the answering thread's; a null handler is not kept.
        std::lock_guard lock(mutex_);
        if (handler) unanswered_.emplace_back(handler);
    }

    AnsweringThread thread_;
    std::mutex mutex_;
    std::vector<Strong<NSObject>> unanswered_;
};

// A reference to a function-local static, so replaceExtensionServices can set it; null means the
// simulated services.
ExtensionServices*& replacement() {
    static ExtensionServices* services = nullptr;
    return services;
}

}  // namespace

ExtensionServices& extensionServices() {
    if (ExtensionServices* services = replacement()) return *services;
    // Made on first use with no replacement in place and never deleted, so its detached thread
    // never outlives it.
    static SimulatedServices* simulated = new SimulatedServices;  // lives as long as the process
    return *simulated;
}

void replaceExtensionServices(ExtensionServices* services) { replacement() = services; }

std::string knownExtensionIdentifier() {
    return NSBundle::mainBundle()->infoString("CFBundleIdentifier") + ".Extension";
}

}  // namespace StandIn
