#include "StandIn/Trace.h"

#include "StandIn/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace StandIn {

namespace {

int traceFile() {
    static int descriptor = [] {
        const std::string& path = settings().tracePath;
        if (path.empty()) return -1;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) std::fprintf(stderr, "Brindlo stand-in: cannot write the trace to %s; check the path\n", path.c_str());
        return fd;
    }();
    return descriptor;
}

}  // namespace

void trace(std::string_view event, std::string_view detail) {
    int fd = traceFile();
    if (fd < 0) return;
    std::string line(event);
    if (!detail.empty()) {
        line += ' ';
        for (char c : detail) {
            if (c == '\n') line += "\\n";
            else if (c == '\r') line += "\\r";
            else if (c == '\\') line += "\\\\";
            else line += c;
        }
    }
    line += '\n';
    // One write per line, on a file opened for appending: lines from several threads never mix.
    static std::mutex* mutex = new std::mutex;
    std::lock_guard lock(*mutex);
    for (std::size_t written = 0; written < line.size();) {
        ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace StandIn
