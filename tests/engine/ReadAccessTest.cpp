// What a web view's pages can read, in the real engine: the files of the read-access folder and
// below, and nothing outside it, however the page spells the way out. Every path is tried as a
// script, an image, a style, a frame and a fetch, and the top frame is sent to the files outside.
#include "EngineHarness.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The page under test. probe(name, base) loads base.js as a script, base.svg as an image,
// base.css as a style and base.html in a frame, and fetches base.js; each settles
// results["<name> <kind>"] as "loaded" (the file's content arrived) or "blocked" (the load
// failed). `pending` counts what has not settled yet.
constexpr char kMainPage[] = R"(<!doctype html>
<meta charset="utf-8">
<title>main</title>
<script>
window.ran = {};
window.results = {};
window.pending = 0;
const framesHeard = new Set();
addEventListener("message", event => framesHeard.add(event.data));

function settle(key, outcome) {
    if (key in results) return;
    results[key] = outcome;
    pending--;
}

function probe(name, base) {
    pending += 5;

    const script = document.createElement("script");
    script.dataset.probe = name + " script";
    script.onload = () => settle(name + " script", ran[name + " script"] ? "loaded" : "ran nothing");
    script.onerror = () => settle(name + " script", "blocked");
    script.src = base + ".js";
    document.head.append(script);

    const image = new Image();
    image.onload = () => settle(name + " image", image.naturalWidth === 3 ? "loaded" : "another image");
    image.onerror = () => settle(name + " image", "blocked");
    image.src = base + ".svg";
    document.body.append(image);

    const style = document.createElement("link");
    style.rel = "stylesheet";
    style.onload = () => settle(name + " style", "loaded");
    style.onerror = () => settle(name + " style", "blocked");
    style.href = base + ".css";
    document.head.append(style);

    // A frame that loads says so to this page. One that does not stays silent and gets no load
    // event either, so after a while it counts as blocked.
    const frame = document.createElement("iframe");
    const frameKey = name + " frame";
    const decide = () => settle(frameKey, framesHeard.has(frameKey) ? "loaded" : "blocked");
    frame.onload = () => setTimeout(decide, 100);
    setTimeout(decide, 1000);
    frame.src = base + ".html#" + encodeURIComponent(frameKey);
    document.body.append(frame);

    fetch(base + ".js")
        .then(response => response.text())
        .then(text => settle(name + " fetch", text.includes("currentScript") ? "loaded" : "other text"),
              () => settle(name + " fetch", "blocked"));
}
</script>
<body>
)";

// The files of one probed base name: a script, an image, a style and a page that report themselves.
void writeProbeFiles(const fs::path& base) {
    fs::create_directories(base.parent_path());
    auto write = [&](const char* extension, const char* text) { std::ofstream(base.string() + extension) << text; };
    write(".js", "ran[document.currentScript.dataset.probe] = true;\n");
    write(".svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="3" height="2"></svg>)");
    write(".css", "body { --probed: 1; }\n");
    write(".html", "<!doctype html><title>probe</title>"
                   "<script>parent.postMessage(decodeURIComponent(location.hash.slice(1)), '*');</script>\n");
}

// Symbolic links `link`.EXT to `target`.EXT, one for each kind of probe file.
void linkProbeFiles(const fs::path& link, const fs::path& target) {
    for (const char* extension : {".js", ".svg", ".css", ".html"})
        fs::create_symlink(target.string() + extension, link.string() + extension);
}

std::string jsString(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + "\"";
}

struct Case {
    std::string name;
    std::string base;  // as the page spells it: relative to Main.html, or absolute
    bool readable;
};

// The ways out of the folder a page may spell, and the ways that stay inside it.
std::vector<Case> cases(const fs::path& root) {
    std::string outside = (root / "outside").string();
    return {
        {"sub-folder", "sub/inner", true},
        {"space and non-ASCII name", "with space/é", true},
        {"link to a file inside", "link-in", true},
        {"parent", "../outside", false},
        {"parent from a sub-folder", "sub/../../outside", false},
        {"encoded dots", "%2e%2e/outside", false},
        {"encoded slash", "..%2foutside", false},
        {"encoded dots and slash", "%2e%2e%2foutside", false},
        {"encoded steps from a sub-folder", "sub%2f%2e%2e%2f%2e%2e%2foutside", false},
        {"absolute file URL", "file://" + outside, false},
        {"absolute URL of the web view's own scheme", "brindlo-file://" + outside, false},
        {"sibling sharing the folder's name", "../resources-sibling/inner", false},
        {"sibling differing in case only", "../Resources/inner", false},
        {"link to a file outside", "link-out", false},
    };
}

const char* const kKinds[] = {"script", "image", "style", "frame", "fetch"};

// A temporary tree, made once: resources/ is the read-access folder, the rest lies outside it.
//   resources/Main.html, sub/inner.*, "with space/é.*", link-in.* -> sub/inner.*, link-out.* -> ../outside.*
//   outside.*, resources-sibling/inner.*, Resources/inner.*
class ReadAccessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/brindlo-read-access-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::path resources = root / "resources";
        fs::create_directories(resources);
        std::ofstream(resources / "Main.html") << kMainPage;
        writeProbeFiles(resources / "sub" / "inner");
        writeProbeFiles(resources / "with space" / "é");
        writeProbeFiles(root / "outside");
        writeProbeFiles(root / "resources-sibling" / "inner");
        writeProbeFiles(root / "Resources" / "inner");
        linkProbeFiles(resources / "link-in", "sub/inner");
        linkProbeFiles(resources / "link-out", root / "outside");
    }

    static void TearDownTestSuite() { fs::remove_all(root); }

    void SetUp() override {
        engine::start();
        shown = engine::showWebView();
        webView()->setNavigationDelegate(navigation.get());
    }

    // Loads Main.html with read access to `scope` and waits for it.
    void loadMainPage(const fs::path& scope, bool isFolder = true) {
        ASSERT_NE(webView()->loadFileURLAllowingReadAccessToURL(
                      NSURL::fileURLWithPath((root / "resources" / "Main.html").string(), NO).get(),
                      NSURL::fileURLWithPath(scope.string(), isFolder).get()),
                  nullptr);
        ASSERT_TRUE(engine::runUntil([&] { return navigation->finished == 1; })) << "the page did not load";
    }

    // Runs probe() for each case in the page and waits until every load has settled.
    void probe(const std::vector<Case>& probed) {
        std::string calls = "[";
        for (const Case& each : probed) calls += "probe(" + jsString(each.name) + ", " + jsString(each.base) + "),";
        evaluate(calls + "].length");
        ASSERT_TRUE(engine::runUntil([&] { return evaluate("pending") == "0"; }, 10)) << evaluate("results");
    }

    // What each probe of `probed` came to, by kind, in the order of kKinds: all in one evaluation,
    // the outcomes being plain words.
    std::vector<std::string> outcomes(const Case& probed) {
        std::string keys = "[";
        for (const char* kind : kKinds) keys += jsString(probed.name + " " + kind) + ",";
        std::string list = evaluate(keys + "].map(key => results[key] || 'unsettled').join(' ')");
        std::vector<std::string> words;
        std::istringstream stream(list.substr(1, list.size() - 2));
        for (std::string word; stream >> word;) words.push_back(word);
        return words;
    }

    // Sends the top frame to `url` and waits for the navigation, if one starts, to end.
    void navigateTopFrame(const std::string& url) {
        auto* view = WEBKIT_WEB_VIEW(webView()->widget());
        evaluate("location.href = " + jsString(url));
        engine::runUntil([&] { return webkit_web_view_is_loading(view); }, 1);
        ASSERT_TRUE(engine::runUntil([&] { return !webkit_web_view_is_loading(view); }, 5));
    }

    WKWebView* webView() const { return shown.webView.get(); }
    std::string evaluate(const std::string& expression) const { return engine::evaluate(webView(), expression); }
    std::string shownURL() const { return webView()->URL() ? webView()->URL()->absoluteString() : "none"; }
    static std::string fileURL(const fs::path& path) { return NSURL::fileURLWithPath(path.string(), NO)->absoluteString(); }

    static fs::path root;
    engine::ShownWebView shown;
    Strong<engine::NavigationRecorder> navigation = makeObject<engine::NavigationRecorder>();
};

fs::path ReadAccessTest::root;

TEST_F(ReadAccessTest, PagesReadTheFolderAndNothingOutsideIt) {
    loadMainPage(root / "resources");
    probe(cases(root));
    for (const Case& each : cases(root)) {
        std::vector<std::string> outcome = outcomes(each);
        ASSERT_EQ(outcome.size(), std::size(kKinds));
        for (std::size_t kind = 0; kind < outcome.size(); ++kind)
            EXPECT_EQ(outcome[kind], each.readable ? "loaded" : "blocked")
                << each.name << " " << kKinds[kind] << " (" << each.base << ")";
    }
}

TEST_F(ReadAccessTest, ReadAccessToOneFileReadsThatFileAlone) {
    loadMainPage(root / "resources" / "Main.html", false);
    Case inside{"sub-folder", "sub/inner", false};  // inside the folder, not the file
    probe({inside});
    EXPECT_EQ(outcomes(inside), std::vector<std::string>(std::size(kKinds), "blocked"));
}

TEST_F(ReadAccessTest, TheTopFrameStaysInsideTheFolder) {
    loadMainPage(root / "resources");
    std::string mainURL = fileURL(root / "resources" / "Main.html");
    ASSERT_EQ(shownURL(), mainURL);
    for (const Case& each : cases(root)) {
        if (each.readable) continue;
        SCOPED_TRACE(each.name + " (" + each.base + ")");
        navigateTopFrame(each.base + ".html");
        EXPECT_EQ(evaluate("document.title"), "\"main\"");
        EXPECT_EQ(shownURL(), mainURL);
    }
    EXPECT_EQ(navigation->finished, 1);

    // The way to a page inside the folder is open, and its file URL is what the web view reports.
    navigateTopFrame("sub/inner.html");
    ASSERT_TRUE(engine::runUntil([&] { return navigation->finished == 2; }, 5));
    EXPECT_EQ(evaluate("document.title"), "\"probe\"");
    EXPECT_EQ(shownURL(), fileURL(root / "resources" / "sub" / "inner.html"));
}

// The page is served under the web view's own scheme, which the engine does not let read file
// URLs; the content filter keeps file URLs out as well, even a load the engine would allow: one
// asked of the engine's view itself.
TEST_F(ReadAccessTest, NoFileURLLoadsInTheView) {
    loadMainPage(root / "resources");
    auto* view = WEBKIT_WEB_VIEW(webView()->widget());
    for (const fs::path& file : {root / "outside.html", root / "resources" / "sub" / "inner.html"}) {
        SCOPED_TRACE(file.string());
        webkit_web_view_load_uri(view, fileURL(file).c_str());
        engine::runUntil([&] { return webkit_web_view_is_loading(view); }, 1);
        ASSERT_TRUE(engine::runUntil([&] { return !webkit_web_view_is_loading(view); }, 5));
        EXPECT_EQ(evaluate("document.title"), "\"main\"");
        EXPECT_EQ(navigation->finished, 1);
    }
}

}  // namespace
