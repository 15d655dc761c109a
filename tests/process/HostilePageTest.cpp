// A page that floods the handler with ten thousand messages of every kind a script can post, the
// request text among them exactly three times.
#include "BundleCopy.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// Posted once the page has loaded; the last message is the third request text, so that when the
// third request arrives every message before it has been handled.
const char* const kFlood = R"(<script>
addEventListener("load", () => {
  const post = body => window.webkit.messageHandlers.controller.postMessage(body);
  const big = "x".repeat(10 * 1024 * 1024);
  const deep = () => { let value = []; for (let i = 0; i < 1000; ++i) value = [value]; return value; };
  const cyclic = () => { const value = {name: "open-preferences"}; value.self = value; return value; };
  const kinds = [
    () => "", () => "a", () => "y".repeat(100000), () => 42, () => -0.5, () => NaN, () => true, () => false,
    () => null, () => undefined, () => ["open-preferences"], () => ({text: "open-preferences"}),
    () => new Date(0), () => "Open-Preferences", () => "open-preferences ", () => " open-preferences",
    () => "open-preferences\n", () => "open-preference", () => "\u043epen-preferences",
    () => "open-preferences\0", () => "open-preferences\uD800", cyclic,
  ];
  for (let i = 1; i <= 10000; ++i) {
    if (i === 2500 || i === 5000 || i === 10000) post("open-preferences");
    else if (i % 2000 === 0) post(big);
    else if (i % 100 === 0) post(deep());
    else post(kinds[i % kinds.length]());
  }
});
</script></head>)";

class HostilePage : public testing::Test {
protected:
    void SetUp() override { bundle.replace(bundle.resources() / "Main.html", "</head>", kFlood); }
    BundleCopy bundle;
};

TEST_F(HostilePage, SendsExactlyThreeRequestsAndStaysUpWhileTheyGoUnanswered) {
    process::Child brindlo(bundle.program().string(), {}, {{"STANDIN_SHOW_PREFERENCES", "silent"}});
    auto requests = [&] { return process::linesStartingWith(brindlo.traceLines(), "show-preferences ").size(); };
    auto deadline = std::chrono::steady_clock::now() + 90s;
    while (requests() < 3 && std::chrono::steady_clock::now() < deadline && !brindlo.wait(100ms)) {
    }
    EXPECT_EQ(requests(), 3u);
    EXPECT_FALSE(brindlo.wait(1s)) << "Brindlo ended: " << brindlo.standardError();
    EXPECT_EQ(requests(), 3u);
    ASSERT_TRUE(process::requestWindowClose(brindlo.pid(), 10s));
    EXPECT_EQ(brindlo.wait(20s), 0);
}

TEST_F(HostilePage, QuitsOnceTheFirstRequestIsAnswered) {
    process::Child brindlo(bundle.program().string(), {}, {{"STANDIN_SHOW_PREFERENCES", "ok"}});
    EXPECT_EQ(brindlo.wait(90s), 0) << brindlo.standardError();
    auto trace = brindlo.traceLines();
    auto requests = process::linesStartingWith(trace, "show-preferences ").size();
    EXPECT_GE(requests, 1u);
    EXPECT_LE(requests, 3u);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "terminate");
}

}  // namespace
