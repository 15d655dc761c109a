/*
 * Exercises the object runtime: finding classes by name, sending messages by selector with
 * argument checks, autorelease pools, blocks and their captures, releases on other threads, weak
 * references and retain counts under contention. Tracked counts live instances in static atomics
 * that each test resets first, so leftovers from another test cannot skew its counts.
 */
#include <Dispatch/Dispatch.h>
#include <Dispatch/MainQueue.h>
#include <Foundation/Foundation.h>
#include <WebKit/WebKit.h>
#include <objc/AutoreleasePool.h>
#include <objc/MainThread.h>
#include <objc/Weak.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Counts how many of its kind are alive, and remembers on which thread the last one went.
class Tracked : public NSObject {
public:
    // Atomic because instances are also destroyed on other threads.
    static inline std::atomic<int> alive{0};
    static inline std::atomic<bool> lastWentOnMainThread{false};
    Tracked() { ++alive; }
    ~Tracked() override {
        --alive;
        lastWentOnMainThread = isMainThread();
    }
};

class MainThreadTracked : public Tracked {
protected:
    // Returning YES makes a release on another thread defer the teardown to the main queue.
    BOOL deallocatesOnMainThread() const override { return YES; }
};

// Its description is not listed in the class section, so NSClassFromString cannot find it, yet
// sendMessage can still dispatch setFriend: to it.
class Greeter : public NSObject {
public:
    static const ClassDescription description;
    const ClassDescription& objectClass() const override { return description; }
    void setFriend(NSString* name) { friendName = name; }
    Strong<NSString> friendName;
};
constexpr Method kGreeterMethods[] = {publish<&Greeter::setFriend>("setFriend:")};
// NSObject's description as the parent is why a Greeter responds to init.
constinit const ClassDescription Greeter::description{"Greeter", &NSObject::description, kGreeterMethods, {},
                                                      &allocateObject<Greeter>};

TEST(Runtime, FindsPublishedClassesByName) {
    EXPECT_EQ(NSClassFromString("NSObject"), &NSObject::description);
    EXPECT_EQ(NSClassFromString("WKWebView"), &WKWebView::description);
    EXPECT_EQ(NSClassFromString("NoSuchClass"), nullptr);
    EXPECT_EQ(NSClassFromString("Greeter"), nullptr) << "only classes listed in the class section are found";
}

TEST(Runtime, SendsByNameOnlyWithArgumentsOfTheRightClass) {
    auto greeter = makeObject<Greeter>();
    auto name = NSString::withUTF8("Ada");
    // The cast to id hides the argument's static type, so acceptance rests on the runtime check of
    // its class.
    EXPECT_EQ(sendMessage<void>(greeter.get(), "setFriend:", nullptr, static_cast<id>(name.get())), SendResult::sent);
    EXPECT_EQ(greeter->friendName.get(), name.get());

    auto notAString = makeObject<NSObject>();
    EXPECT_EQ(sendMessage<void>(greeter.get(), "setFriend:", nullptr, notAString.get()), SendResult::wrongArgument);
    EXPECT_EQ(greeter->friendName.get(), name.get()) << "a refused argument changes nothing";
    EXPECT_EQ(sendMessage<void>(greeter.get(), "setEnemy:", nullptr, notAString.get()), SendResult::unknownSelector);
    id result = nullptr;
    // The argument would also be refused, yet the result is wrongSignature: an id result from a
    // void method is rejected first.
    EXPECT_EQ(sendMessage<id>(greeter.get(), "setFriend:", &result, notAString.get()), SendResult::wrongSignature);
    EXPECT_TRUE(greeter->respondsToSelector("setFriend:"));
    EXPECT_TRUE(greeter->respondsToSelector("init")) << "inherited from NSObject";
    EXPECT_FALSE(greeter->respondsToSelector("setEnemy:"));
}

TEST(Runtime, AutoreleasedObjectsGoWhenTheirPoolDrains) {
    Tracked::alive = 0;
    {
        AutoreleasePool outer;
        (new Tracked)->autorelease();
        {
            AutoreleasePool inner;
            (new Tracked)->autorelease();
            EXPECT_EQ(Tracked::alive, 2);
        }
        EXPECT_EQ(Tracked::alive, 1) << "the inner pool drains only its own objects";
    }
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(Runtime, BlockCopiesShareOneSetOfCaptures) {
    Tracked::alive = 0;
    auto captured = makeObject<Tracked>();
    // `calls` lives in the captures, so every copy of the block counts on the same variable.
    Block<int()> first = [captured, calls = 0]() mutable { return ++calls; };
    Block<int()> second = first;
    captured = nullptr;
    EXPECT_EQ(Tracked::alive, 1) << "the block holds what it captured";
    EXPECT_EQ(first(), 1);
    EXPECT_EQ(second(), 2) << "one set of captures for every copy";
    first = nullptr;
    EXPECT_EQ(Tracked::alive, 1);
    second = nullptr;
    EXPECT_EQ(Tracked::alive, 0) << "released with the last copy";
}

TEST(Runtime, BlockReleasedOnAnotherThreadReleasesItsCapturesThere) {
    Tracked::alive = 0;
    Block<void()> block = [held = makeObject<Tracked>()] {};
    // The only copy is moved into the thread and released there, so the capture's destructor runs
    // off the main thread.
    std::thread([moved = std::move(block)]() mutable { moved = nullptr; }).join();
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_FALSE(Tracked::lastWentOnMainThread);
}

TEST(Runtime, MainThreadObjectsReleasedElsewhereAreTornDownOnTheMainThread) {
    // Drains earlier blocks first, so the runPending below runs only this object's teardown.
    MainQueue::runPending();
    Tracked::alive = 0;
    auto* object = new MainThreadTracked;
    std::thread([object] { object->release(); }).join();
    EXPECT_EQ(Tracked::alive, 1) << "not torn down on the releasing thread";
    MainQueue::runPending();
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_TRUE(Tracked::lastWentOnMainThread);
}

TEST(Runtime, WeakReferenceReadsNullOnceTheObjectHasGone) {
    auto* object = new NSObject;
    Weak<NSObject> weak(object);
    EXPECT_EQ(weak.get(), object);
    // The only reference goes here.
    object->release();
    EXPECT_EQ(weak.get(), nullptr);
}

TEST(Runtime, CountsStayExactUnderConcurrentRetainAndRelease) {
    auto object = makeObject<NSObject>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100000; ++i) {
                object->retain();
                object->release();
            }
        });
    for (auto& thread : threads) thread.join();
    // 400,000 retain and release pairs across four threads leave exactly the one reference that
    // makeObject gave.
    EXPECT_EQ(object->retainCount(), 1u);
}

}  // namespace
