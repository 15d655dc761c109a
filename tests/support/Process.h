// Running the built bundle as a separate process, the way a person starts it, and reading what
// happened from its exit status, its standard error and the stand-in's trace.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace process {

// The bundle's program, as the build laid it out.
std::string bundleProgram();

class Child {
public:
    // Starts `program` with `arguments` and, on top of this process's environment, `environment`
    // (a value of nullopt removes the variable). STANDIN_TRACE points to a fresh trace file.
    Child(const std::string& program, const std::vector<std::string>& arguments = {},
          const std::map<std::string, std::optional<std::string>>& environment = {});
    ~Child();  // kills the process if it is still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int pid() const { return pid_; }

    // The exit status once the process has ended within `timeout`; nothing if it still runs.
    // A process killed by a signal reports 128 + the signal.
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // Waits until the trace has a line starting with `prefix`; returns whether it appeared.
    bool waitForTrace(const std::string& prefix, std::chrono::milliseconds timeout);
    std::vector<std::string> traceLines() const;
    std::string standardError() const;

    const std::string& tracePath() const { return tracePath_; }

private:
    int pid_ = -1;
    std::optional<int> status_;
    std::string folder_;
    std::string tracePath_;
    std::string stderrPath_;
};

// The lines of `lines` that start with `prefix`.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix);

// The processes below `pid` (children, their children, …) whose command name is `name`.
std::vector<int> descendantsNamed(int pid, const std::string& name);

// Sends the window of process `pid` the request that a window manager sends when the user
// presses its close button (WM_DELETE_WINDOW). Returns whether a window was found.
bool requestWindowClose(int pid, std::chrono::milliseconds timeout);

// The X window of process `pid` that is shown, waiting up to `timeout` for it; 0 if none is.
unsigned long shownWindowOf(int pid, std::chrono::milliseconds timeout);

// Saves a picture of the shown window of process `pid` as the PNG file `path`. Returns whether
// it could.
bool screenshotWindow(int pid, const std::string& path, std::chrono::milliseconds timeout);

// Gives the shown window of process `pid` the keyboard focus and types `keys` (xdotool key
// names, such as "Tab" or "Return") with real key events. Returns whether it could.
bool typeKeys(int pid, const std::vector<std::string>& keys, std::chrono::milliseconds timeout);

}  // namespace process
