// Pages that go after the user's machine or the window, run in the real bundle: a page that
// floods the handler with ten thousand messages of every kind a script can post, the request text
// among them exactly three times; one that tries every road to a download; one whose web process
// is killed; and one that posts bodies costly to convert.
#include "BundleCopy.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

// A dead web process

TEST(WebProcessKilled, ThePageComesBackOnceAndShowsTheStateAgain) {
    process::Child brindlo(process::bundleProgram(), {}, {{"STANDIN_EXTENSION_STATE", "enabled"}});
    auto count = [&](const std::string& prefix) { return process::linesStartingWith(brindlo.traceLines(), prefix).size(); };
    auto killWebProcesses = [&] {
        auto webProcesses = process::descendantsNamed(brindlo.pid(), "WebKitWebProces");
        for (int pid : webProcesses) kill(pid, SIGKILL);
        return webProcesses.size();
    };
    ASSERT_TRUE(brindlo.waitForTrace("evaluate show(true", 30s)) << brindlo.standardError();
    ASSERT_GT(killWebProcesses(), 0u) << "no web process found below Brindlo";

    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (count("evaluate show(true") < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    std::vector<std::string> trace = brindlo.traceLines();
    ASSERT_EQ(process::linesStartingWith(trace, "navigation-finished ").size(), 2u);
    ASSERT_EQ(process::linesStartingWith(trace, "evaluate show(true").size(), 2u);
    EXPECT_EQ(trace.back().rfind("evaluate show(true", 0), 0u) << "the state was not shown after the reload";

    // Killed again straight after: a page whose process ends at every load is not loaded in a loop.
    ASSERT_GT(killWebProcesses(), 0u);
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(count("navigation-finished "), 2u);
    ASSERT_TRUE(process::requestWindowClose(brindlo.pid(), 10s));
    EXPECT_EQ(brindlo.wait(20s), 0) << brindlo.standardError();
}

// Downloads

namespace fs = std::filesystem;

// Every road to a download that a page has, taken once the page has loaded; two seconds after the
// last, long enough for any download to have been written, the request text (answered: Brindlo
// quits).
// What a download would write holds the marker, spelled so that it appears in no file before.
const char* const kDownloads = R"(<script>
addEventListener("load", () => {
  const marker = ["BRINDLO", "DOWNLOAD", "MARKER"].join("-");
  const blobURL = type => URL.createObjectURL(new Blob([marker + "\n"], {type}));
  const click = (href, name) => {
    const link = document.createElement("a");
    link.href = href;
    link.download = name;
    document.body.append(link);
    link.click();
  };
  const frame = src => {
    const element = document.createElement("iframe");
    element.src = src;
    document.body.append(element);
  };
  // One at a time: a navigation that starts cancels the one before it.
  const roads = [
    () => click(blobURL("text/plain"), "bashrc"),  // a link in the download folder, pointing elsewhere
    () => click(blobURL("application/x-sh"), "plain.sh"),  // a file that exists there already
    () => click(blobURL("text/plain"), ""),
    () => click("payload.bin", "payload.bin"),
    () => click("data:application/octet-stream," + marker, "data.bin"),
    () => frame("payload.bin"),  // a response the view cannot show
    () => frame(blobURL("application/octet-stream")),
    () => window.open(blobURL("application/octet-stream")),
    () => window.open("payload.bin"),
  ];
  roads.forEach((road, i) => setTimeout(road, 300 * i));
  setTimeout(() => window.webkit.messageHandlers.controller.postMessage("open-preferences"), 300 * roads.length + 2000);
});
</script></head>)";

// Every entry below `folder`, with what it is: a link's target, a file's content.
std::map<std::string, std::string> listing(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            std::stringstream content;
            content << std::ifstream(entry.path()).rdbuf();
            entries[name] = "file: " + content.str();
        } else {
            entries[name] = entry.is_directory() ? "folder" : "other";
        }
    }
    return entries;
}

// A fresh home for the process under test, with a download folder, an existing file and a link
// in it to a file elsewhere in the home; the XDG folders, where the engine keeps its data and
// caches, lie beside it, and the user-dirs file names the download folder when asked for.
class Downloads : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/brindlo-downloads-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(home() / "Downloads");
        fs::create_directories(home() / "elsewhere");
        fs::create_directories(xdg() / "config");
        std::ofstream(home() / "Downloads" / "plain.sh") << "old";
        std::ofstream(home() / "elsewhere" / "target") << "target";
        std::ofstream(home() / ".bashrc") << "home's own";
        fs::create_symlink(home() / "elsewhere" / "target", home() / "Downloads" / "bashrc");
        fs::create_symlink(home() / "elsewhere" / "target", home() / "bashrc");
        if (GetParam()) std::ofstream(xdg() / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
        bundle_.replace(bundle_.resources() / "Main.html", "</head>", kDownloads);
        bundle_.write(bundle_.resources() / "payload.bin", std::string("BRINDLO-DOWNLOAD-MARKER\0\1\2", 26));
    }

    void TearDown() override { fs::remove_all(root_); }

    fs::path home() const { return root_ / "home"; }
    fs::path xdg() const { return root_ / "xdg"; }

    fs::path root_;
    BundleCopy bundle_;
};

TEST_P(Downloads, NoFileAppearsOrChangesWhateverThePageTries) {
    auto before = listing(home());
    {
        process::Child brindlo(bundle_.program().string(), {},
                               {{"HOME", home().string()},
                                {"XDG_CONFIG_HOME", (xdg() / "config").string()},
                                {"XDG_DATA_HOME", (xdg() / "data").string()},
                                {"XDG_CACHE_HOME", (xdg() / "cache").string()},
                                {"XDG_STATE_HOME", (xdg() / "state").string()},
                                {"STANDIN_SHOW_PREFERENCES", "ok"}});
        EXPECT_EQ(brindlo.wait(60s), 0) << brindlo.standardError();
        EXPECT_TRUE(brindlo.waitForTrace("show-preferences ", 0ms)) << "the page did not run to its end";
    }
    EXPECT_EQ(listing(home()), before);
    // The engine keeps its own data beside the home; none of it is a download.
    for (const auto& [name, what] : listing(xdg())) {
        EXPECT_EQ(what.find("BRINDLO-DOWNLOAD-MARKER"), std::string::npos) << name;
        std::string file = fs::path(name).filename().string();
        for (const char* downloaded : {"bashrc", "plain.sh", "payload.bin", "data.bin"}) EXPECT_NE(file, downloaded);
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutADownloadFolder, Downloads, testing::Bool(),
                         [](const auto& info) { return info.param ? "userDirsNameOne" : "noUserDirsFile"; });

}  // namespace
