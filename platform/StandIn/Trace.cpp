#include "StandIn/Trace.h"

#include "StandIn/Settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace StandIn {

namespace {

// Says once, on standard error, that a line could not be written; the program goes on, and so
// does the trace, as far as it can.
void reportLostLine(const std::string& path, int error) {
    static bool reported = false;  // guarded by the trace's mutex
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "Brindlo stand-in: STANDIN_TRACE=%s: a line could not be written: %s; lines that cannot be "
                         "written are lost\n",
                 quoted(path).c_str(), std::strerror(error));
}

}  // namespace

void trace(std::string_view event, std::string_view detail) {
    const Settings& current = settings();
    if (current.traceDescriptor < 0) return;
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
    // The file does not block (a full pipe fails at once), so a stalled reader loses lines
    // rather than stopping the program.
    static std::mutex* mutex = new std::mutex;
    std::lock_guard lock(*mutex);
    for (std::size_t written = 0; written < line.size();) {
        ssize_t n = ::write(current.traceDescriptor, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return reportLostLine(current.tracePath, n < 0 ? errno : EIO);
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace StandIn
