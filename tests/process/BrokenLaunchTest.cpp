// What Brindlo says when its bundle or its surroundings are broken: within a few seconds one line
// on standard error that names what is wrong, and the documented status (1: it cannot start;
// 2: a setting of the stand-in is bad). Nothing may hang: every run is bounded. And what a run
// leaves in a home folder.
#include "BundleCopy.h"
#include "Process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr char kIdentifier[] = BRINDLO_BUNDLE_IDENTIFIER_FOR_TESTS;

// One run of a copy of the bundle, with a fresh home folder of its own and the XDG folders left
// to their defaults inside it.
struct BundleRun {
    BundleCopy bundle;
    fs::path home;
    std::string program = bundle.program().string();
    std::vector<std::string> arguments;
    std::map<std::string, std::optional<std::string>> environment;
    std::vector<fs::path> madeUnreadable;

    BundleRun() {
        char pattern[] = "/tmp/brindlo-home-XXXXXX";
        home = mkdtemp(pattern);
        environment = {{"HOME", home.string()},        {"XDG_CACHE_HOME", std::nullopt},
                       {"XDG_DATA_HOME", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt},
                       {"TMPDIR", std::nullopt}};
    }
    ~BundleRun() {
        for (const fs::path& path : madeUnreadable) ::chmod(path.c_str(), 0755);
        std::system(("rm -rf '" + home.string() + "'").c_str());  // copes with paths beyond PATH_MAX
    }

    // Takes all access from `path`. Root reads and writes whatever the modes say, so then the
    // program runs without that override, as any other user would.
    void makeUnreadable(const fs::path& path, mode_t mode = 0) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        madeUnreadable.push_back(path);
        if (geteuid() == 0 && arguments.empty()) {
            arguments = {"--bounding-set=-dac_override,-dac_read_search", "--", program};
            program = "/usr/bin/setpriv";
        }
    }
    fs::path cacheFolder() const { return home / ".cache" / kIdentifier; }
};

// The lines of standard error other than blank ones and the libraries' own GLib log lines
// ("(process:12): Gtk-WARNING **: …", "** (process:2): WARNING **: …").
std::vector<std::string> linesNotFromTheLibraries(const std::string& standardError) {
    static const std::regex glibLog(R"(^(\*\* )?\([^()]*:[0-9]+\): )");
    std::vector<std::string> lines;
    std::istringstream text(standardError);
    for (std::string line; std::getline(text, line);)
        if (!line.empty() && !std::regex_search(line, glibLog)) lines.push_back(line);
    return lines;
}

struct Broken {
    const char* name;
    std::string (*breakIt)(BundleRun&);  // breaks the bundle or the surroundings; returns the file to name
    int status;
    const char* problem;  // words the line must contain
};

void PrintTo(const Broken& broken, std::ostream* out) { *out << broken.name; }

std::string layoutFile(BundleRun& launch) { return (launch.bundle.resources() / "MainWindow.layout").string(); }
std::string changeLayout(BundleRun& launch, const std::string& from, const std::string& to) {
    launch.bundle.replace(layoutFile(launch), from, to);
    return layoutFile(launch);
}

const Broken kBroken[] = {
    // The bundle.
    {"NoPropertyList",
     [](BundleRun& l) {
         fs::remove(l.bundle.infoPlist());
         return l.bundle.infoPlist().string();
     },
     1, "the bundle has no property list"},
    {"MalformedPropertyList",
     [](BundleRun& l) {
         l.bundle.write(l.bundle.infoPlist(), "<plist><dict><key>");
         return l.bundle.infoPlist().string();
     },
     1, "not a valid property list"},
    {"UnreadablePropertyList",
     [](BundleRun& l) {
         l.makeUnreadable(l.bundle.infoPlist());
         return l.bundle.infoPlist().string();
     },
     1, "the property list cannot be read: Permission denied"},
    {"BundlePathLongerThanTheSystemAllows",
     [](BundleRun& l) {
         // Folders of 200 characters, 22 deep: more than PATH_MAX (4096) in all, so reached only
         // step by step.
         std::string step(200, 'd'), script = "cd '" + l.home.string() + "'";
         for (int i = 0; i < 22; ++i) script += " && mkdir " + step + " && cd " + step;
         script += " && cp -r '" + l.bundle.path().string() + "' . && exec env ./Brindlo.app/Contents/MacOS/Brindlo";
         l.program = "/bin/bash";  // whose cd goes on past PATH_MAX
         l.arguments = {"-c", script};
         return std::string("/proc/self/exe");
     },
     1, "cannot find its own bundle: File name too long"},
    {"NoLayout",
     [](BundleRun& l) {
         fs::remove(layoutFile(l));
         return layoutFile(l);
     },
     1, "the main window layout is missing"},
    {"UnreadableLayout",
     [](BundleRun& l) {
         l.makeUnreadable(layoutFile(l));
         return layoutFile(l);
     },
     1, "the main window layout cannot be read: Permission denied"},
    {"UnreadableResources",
     [](BundleRun& l) {
         l.makeUnreadable(l.bundle.resources());
         return layoutFile(l);
     },
     1, "the main window layout cannot be read: Permission denied"},
    {"MalformedLayout",
     [](BundleRun& l) {
         l.bundle.write(layoutFile(l), "<layout><object id=\"a\" class=\"AppDelegate\">");
         return layoutFile(l);
     },
     1, "not a well-formed layout"},
    {"LayoutWithoutAWindow",
     [](BundleRun& l) {
         changeLayout(l, "<window ", "<!-- <window ");
         return changeLayout(l, "contentViewController=\"viewController\"/>",
                             "contentViewController=\"viewController\"/> -->");
     },
     1, "the layout has no <window>"},
    {"UnknownClass", [](BundleRun& l) { return changeLayout(l, "class=\"ViewController\"", "class=\"ViewControler\""); },
     1, "no class is named \"ViewControler\""},
    {"UnknownOutlet", [](BundleRun& l) { return changeLayout(l, "property=\"webView\"", "property=\"webVue\""); }, 1,
     "no outlet \"webVue\""},
    {"OutletOfTheWrongClass",
     [](BundleRun& l) { return changeLayout(l, "destination=\"webView\"", "destination=\"appDelegate\""); }, 1,
     "does not take a AppDelegate"},
    {"UnknownElement", [](BundleRun& l) { return changeLayout(l, "<application ", "<applicaton "); }, 1,
     "unknown element <applicaton>"},

    // The folders the web view keeps its data, its cache and its content filter in.
    {"CacheHomeAFile",
     [](BundleRun& l) {
         l.bundle.write(l.home / "cache", "");
         l.environment["XDG_CACHE_HOME"] = (l.home / "cache").string();
         return (l.home / "cache" / kIdentifier).string();
     },
     1, "cannot make the folder: Not a directory"},
    {"DataHomeAFile",
     [](BundleRun& l) {
         l.bundle.write(l.home / "data", "");
         l.environment["XDG_DATA_HOME"] = (l.home / "data").string();
         return (l.home / "data" / kIdentifier).string();
     },
     1, "cannot make the folder: Not a directory"},
    {"CacheHomeReadOnly",
     [](BundleRun& l) {
         fs::create_directories(l.home / ".cache");
         l.makeUnreadable(l.home / ".cache", 0555);
         return l.cacheFolder().string();
     },
     1, "cannot make the folder: Permission denied"},
    {"ContentFilterFolderReadOnly",
     [](BundleRun& l) {
         fs::create_directories(l.cacheFolder() / "content-filters");
         l.makeUnreadable(l.cacheFolder() / "content-filters", 0555);
         return (l.cacheFolder() / "content-filters").string();
     },
     1, "cannot write to the folder: Permission denied"},
    {"TemporaryFolderMissing",
     [](BundleRun& l) {
         l.environment["TMPDIR"] = (l.home / "gone").string();
         return (l.home / "gone").string();
     },
     1, "cannot write to the folder: No such file or directory"},
    {"ContentFilterCannotBeStored",
     [](BundleRun& l) {
         // The folder can be written to, but the compiled filter's own name is taken by a folder.
         fs::create_directories(l.cacheFolder() / "content-filters/ContentRuleList-brindlo-no-file-urls/taken");
         return (l.cacheFolder() / "content-filters").string();
     },
     1, "the web view's content filter cannot be compiled there"},

    // The stand-in's settings.
    {"TraceAFIFOThatNothingReads",
     [](BundleRun& l) {
         std::string fifo = (l.home / "fifo").string();
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
         l.environment["STANDIN_TRACE"] = fifo;
         return "STANDIN_TRACE=\"" + fifo + "\"";
     },
     2, "cannot be opened for appending: No such device or address (a FIFO that nothing reads)"},
    {"TraceAFolder",
     [](BundleRun& l) {
         l.environment["STANDIN_TRACE"] = l.home.string();
         return "STANDIN_TRACE=\"" + l.home.string() + "\"";
     },
     2, "cannot be opened for appending: Is a directory"},
    {"SettingWithControlCharacters",
     [](BundleRun& l) {
         l.environment["STANDIN_EXTENSION_STATE"] = "en\x1b[2J\x1b]0;title\x07\nabled\xff";
         return std::string("STANDIN_EXTENSION_STATE=\"en\\x1b[2J\\x1b]0;title\\x07\\nabled\\xff\"");
     },
     2, "is not a value it takes"},
    {"SettingOfAHundredKilobytes",
     [](BundleRun& l) {
         l.environment["STANDIN_OS_VERSION"] = std::string(100000, '1') + ".0";
         return "STANDIN_OS_VERSION=\"" + std::string(40, '1');
     },
     2, "\"... (100002 bytes) is not a version"},
};

class BrokenLaunch : public testing::TestWithParam<Broken> {};

TEST_P(BrokenLaunch, SaysWhatIsWrongInOneLineAndExitsWithItsStatus) {
    BundleRun launch;
    std::string named = GetParam().breakIt(launch);
    process::Child brindlo(launch.program, launch.arguments, launch.environment);
    auto status = brindlo.wait(30s);  // a guard against a hang; a busy machine can be slow
    ASSERT_TRUE(status) << "still running after 30 seconds:\n" << brindlo.standardError();
    EXPECT_EQ(*status, GetParam().status) << brindlo.standardError();
    auto lines = linesNotFromTheLibraries(brindlo.standardError());
    ASSERT_EQ(lines.size(), 1u) << brindlo.standardError();
    const std::string& line = lines[0];
    EXPECT_TRUE(line.starts_with("Brindlo")) << line;
    EXPECT_NE(line.find(named), std::string::npos) << line;
    EXPECT_NE(line.find(GetParam().problem), std::string::npos) << line;
    EXPECT_LT(line.size(), 400u) << "a long value is shortened";
    for (unsigned char c : line) ASSERT_GE(c, 0x20) << "a control character reaches the terminal: " << line;
}

INSTANTIATE_TEST_SUITE_P(Launch, BrokenLaunch, testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Launch, ATraceThatCannotBeWrittenIsSaidOnceAndBrindloGoesOn) {
    BundleRun launch;
    launch.environment["STANDIN_TRACE"] = "/dev/full";
    process::Child brindlo(launch.program, launch.arguments, launch.environment);
    ASSERT_TRUE(process::requestWindowClose(brindlo.pid(), 30s)) << "no window appeared\n" << brindlo.standardError();
    EXPECT_EQ(brindlo.wait(30s), 0) << brindlo.standardError();
    EXPECT_EQ(linesNotFromTheLibraries(brindlo.standardError()),
              std::vector<std::string>{"Brindlo stand-in: STANDIN_TRACE=\"/dev/full\": a line could not be written: No "
                                       "space left on device; lines that cannot be written are lost"});
}

// A page that stores something in local storage and IndexedDB, then asks for the settings; one
// that finds it stored already asks at once.
constexpr char kStoringPage[] = R"(<!doctype html><script>
const ask = () => webkit.messageHandlers.controller.postMessage('open-preferences');
if (localStorage.getItem('brindlo') === 'kept') {
  ask();
} else {
  localStorage.setItem('brindlo', 'kept');
  const request = indexedDB.open('brindlo', 1);
  request.onupgradeneeded = () => request.result.createObjectStore('s');
  const done = () => setTimeout(ask, 1500);  // time for the engine to write both to disk
  request.onsuccess = () => {
    const transaction = request.result.transaction('s', 'readwrite');
    transaction.objectStore('s').put('kept', 'k');
    transaction.oncomplete = done;
  };
  request.onerror = done;
}
</script>)";

TEST(WhatBrindloKeeps, AFreshHomeGetsOnlyBrindlosOwnFoldersAndTheSandboxsFilesAndThePageKeepsItsStorage) {
    BundleRun launch;
    launch.bundle.write(launch.bundle.resources() / "Main.html", kStoringPage);
    std::vector<std::string> sandboxFolders;  // the engine's, one for each run: webkit-<pid>-<n>
    for (int run = 1; run <= 2; ++run) {
        process::Child brindlo(launch.program, launch.arguments, launch.environment);
        ASSERT_EQ(brindlo.wait(60s), 0) << "run " << run << "\n" << brindlo.standardError();
        ASSERT_EQ(process::linesStartingWith(brindlo.traceLines(), "show-preferences ").size(), 1u)
            << "run " << run << ": the page found " << (run == 1 ? "nothing stored" : "what it stored");
        sandboxFolders.push_back(".cache/.flatpak/webkit-" + std::to_string(brindlo.pid()) + "-");
    }

    // Brindlo's two folders and the sandbox's of each run, everything in them, and the folders
    // that lead to them.
    std::vector<std::string> allowed = {std::string(".cache/") + kIdentifier,
                                        std::string(".local/share/") + kIdentifier};
    allowed.insert(allowed.end(), sandboxFolders.begin(), sandboxFolders.end());
    auto isAllowed = [&](const std::string& path) {
        for (const std::string& root : allowed) {
            bool inside = path.starts_with(root) &&
                          (root.back() == '-' || path.size() == root.size() || path[root.size()] == '/');
            bool above = root.starts_with(path) && root[path.size()] == '/';
            if (inside || above) return true;
        }
        return false;
    };
    std::vector<std::string> found, unexpected;
    for (const auto& entry : fs::recursive_directory_iterator(launch.home)) {
        std::string path = fs::relative(entry.path(), launch.home).string();
        found.push_back(path);
        if (!isAllowed(path)) unexpected.push_back(path);
    }
    EXPECT_TRUE(unexpected.empty()) << testing::PrintToString(unexpected);
    auto stored = [&](const std::string& file) {
        std::string storage = std::string(".local/share/") + kIdentifier + "/storage/";
        return std::any_of(found.begin(), found.end(),
                           [&](const std::string& path) { return path.starts_with(storage) && path.ends_with(file); });
    };
    EXPECT_TRUE(stored("/LocalStorage/localstorage.sqlite3")) << testing::PrintToString(found);
    EXPECT_TRUE(stored("/IndexedDB.sqlite3")) << testing::PrintToString(found);
    EXPECT_TRUE(fs::is_regular_file(launch.cacheFolder() / "content-filters/ContentRuleList-brindlo-no-file-urls"));
}

}  // namespace
