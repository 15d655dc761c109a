/*
 * Starts a program as a child process, with a rewritten environment, standard input from
 * /dev/null, and standard error written to a file in a fresh temporary folder. Child owns that
 * folder and the process. Tests read the captured error and a trace file, whose path the child
 * receives in STANDIN_TRACE, and poll for the child's exit. The destructor kills a process that
 * has not been reaped and deletes the folder. The free functions look at the running processes:
 * descendantsNamed walks /proc, and the X11 helpers find the child's viewable window by
 * _NET_WM_PID, then close it, capture it or type into it.
 */
#include "Process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX declares environ this way; the constructor copies the current environment from it.
extern char** environ;

namespace process {

namespace {

// A file that cannot be opened, such as a trace not yet written, yields an empty string, so
// callers see no lines.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace

// Returns the value of a macro compiled into the tests.
std::string bundleProgram() { return BRINDLO_BUNDLE_PROGRAM; }

Child::Child(const std::string& program, const std::vector<std::string>& arguments,
             const std::map<std::string, std::optional<std::string>>& environment) {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/brindlo-process-XXXXXX";
    folder_ = mkdtemp(pattern);
    tracePath_ = folder_ + "/trace";
    stderrPath_ = folder_ + "/stderr";

    // The map removes duplicate names and sorts them, so the child's environment is ordered by
    // name.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        auto equals = text.find('=');
        // Entries without '=' are dropped.
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // This is set before the caller's overrides are applied, so a test can still replace or remove
    // STANDIN_TRACE.
    variables["STANDIN_TRACE"] = tracePath_;
    for (const auto& [name, value] : environment) {
        // Example: {"DISPLAY", nullopt} starts the child without DISPLAY.
        if (value) variables[name] = *value;
        else variables.erase(name);
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    // envText must outlive envp, whose pointers point into those strings until posix_spawn runs.
    for (auto& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);

    // argv[0] is the program path, followed by the arguments and the terminating null.
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argText) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With stdin on /dev/null, the child never waits on the test's terminal. Standard error is
    // truncated into the file that standardError reads. Standard output is inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // On failure pid_ is -1, and wait and the destructor then treat the child as having no
    // process.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
    // A process already reaped by wait is left alone. Otherwise it is killed, then reaped so that
    // no zombie remains.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code error;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(folder_, error);
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    // A reaped status is cached, because waitpid cannot report the same pid twice.
    if (status_ || pid_ <= 0) return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        // WNOHANG makes this a poll, repeated every 10 ms until the deadline.
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            // Example: exit(3) gives 3; SIGKILL, signal 9, gives 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status_;
        }
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> Child::traceLines() const {
    std::vector<std::string> lines;
    // The whole file is reread on each call, so lines the child appended since the last call show
    // up, including a final line without a newline.
    std::istringstream content(readFile(tracePath_));
    for (std::string line; std::getline(content, line);) lines.push_back(line);
    return lines;
}

bool Child::waitForTrace(const std::string& prefix, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Compares only the first prefix.size() characters of each line.
        for (const auto& line : traceLines())
            if (line.compare(0, prefix.size(), prefix) == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

std::string Child::standardError() const { return readFile(stderrPath_); }

std::vector<int> descendantsNamed(int pid, const std::string& name) {
    // Each process's parent and command name, from /proc/PID/stat: "PID (NAME) STATE PPID …".
    std::multimap<int, int> children;
    std::map<int, std::string> names;
    std::error_code error;
    // With the error_code overload, an unreadable /proc gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string stat = readFile((entry.path() / "stat").string());
        // The name lies between the first '(' and the last ')', because the name itself may
        // contain parentheses or spaces.
        auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // atoi reads the leading pid and stops at the space.
        int child = std::atoi(stat.c_str());
        int parent = 0;
        char state = 0;
        // The one-character state and the parent's pid follow the closing parenthesis; an entry
        // that doesn't match this pattern is skipped.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
        children.emplace(parent, child);
        names[child] = stat.substr(open + 1, close - open - 1);
    }
    // Walks depth-first from pid through the parent-to-children map; every generation is visited,
    // and pid itself is never reported.
    std::vector<int> found, pending{pid};
    while (!pending.empty()) {
        int parent = pending.back();
        pending.pop_back();
        auto [begin, end] = children.equal_range(parent);
        for (auto it = begin; it != end; ++it) {
            // A match is reported and still searched, so a match below another match is found too.
            if (names[it->second] == name) found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

namespace {

// Searches depth-first below parent for a window whose _NET_WM_PID equals pid that is viewable and
// has WM_PROTOCOLS set. It returns the first one found, or 0.
Window findWindowOf(Display* display, Window parent, int pid, Atom pidAtom, Atom protocolsAtom) {
    Window root = 0, parentReturn = 0, *children = nullptr;
    unsigned int count = 0;
    // A window that has vanished gives no children here, rather than ending the whole search.
    if (!XQueryTree(display, parent, &root, &parentReturn, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads one CARDINAL item; Xlib returns format-32 data as longs, which is why it is read
        // as unsigned long.
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data && items == 1 && static_cast<int>(*reinterpret_cast<unsigned long*>(data)) == pid) {
            // The shown window: GTK also gives its unmapped group leader the process's id.
            XWindowAttributes attributes;
            Atom* protocols = nullptr;
            int protocolCount = 0;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                XGetWMProtocols(display, children[i], &protocols, &protocolCount)) {
                found = children[i];
                XFree(protocols);
            }
        }
        if (data) XFree(data);
        // If nothing was found at this child, its subtree is searched before the next sibling.
        if (!found) found = findWindowOf(display, children[i], pid, pidAtom, protocolsAtom);
    }
    if (children) XFree(children);
    return found;
}

// Other programs' windows come and go while the tree is walked: an error about a window that has
// just gone is no error here.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// The shown window of process `pid`, waiting up to `timeout` for it to appear; 0 if none does.
Window shownWindow(Display* display, int pid, std::chrono::milliseconds timeout) {
    // The handler is set for the whole process and stays installed after this function returns.
    XSetErrorHandler(ignoreXErrors);
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    Window window = 0;
    // The whole tree is rescanned every 50 ms until the window appears or the timeout passes.
    while (!(window = findWindowOf(display, DefaultRootWindow(display), pid, pidAtom, protocolsAtom))) {
        if (std::chrono::steady_clock::now() > deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return window;
}

}  // namespace

// Opens its own connection to the display named by DISPLAY and closes it on every path.
bool requestWindowClose(int pid, std::chrono::milliseconds timeout) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Atom protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window window = shownWindow(display, pid, timeout);
    if (!window) {
        XCloseDisplay(display);
        return false;
    }
    XEvent event;
    std::memset(&event, 0, sizeof event);
    // The message is laid out as a window manager sends it: type WM_PROTOCOLS, format 32,
    // WM_DELETE_WINDOW in the first long and a timestamp in the second.
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocolsAtom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteAtom);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    // True means the request was sent, not that the window closed.
    return true;
}


// The returned id is meant for external tools; it is looked up over a connection opened and closed
// here.
unsigned long shownWindowOf(int pid, std::chrono::milliseconds timeout) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    Window window = shownWindow(display, pid, timeout);
    XCloseDisplay(display);
    return window;
}

bool screenshotWindow(int pid, const std::string& path, std::chrono::milliseconds timeout) {
    Window window = shownWindowOf(pid, timeout);
    if (!window) return false;
    // ImageMagick's import captures the window by its id and picks the image format from the
    // extension of path.
    std::string command = "import -window " + std::to_string(window) + " '" + path + "'";
    return std::system(command.c_str()) == 0;
}

bool typeKeys(int pid, const std::vector<std::string>& keys, std::chrono::milliseconds timeout) {
    Window window = shownWindowOf(pid, timeout);
    if (!window) return false;
    // xdotool types through the XTEST extension: real key events, as from a keyboard.
    std::string command = "xdotool windowfocus --sync " + std::to_string(window) + " key --delay 50";
    for (const auto& key : keys) command += " " + key;
    // Succeeds only if the command exits with status 0.
    return std::system(command.c_str()) == 0;
}

}  // namespace process
