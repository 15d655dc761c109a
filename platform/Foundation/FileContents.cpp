/*
 * Reads a whole file into a string with POSIX calls, refusing anything that is not a regular file,
 * and fills the caller's FileReadFailure when it fails. `failure` must not be null.
 */
#include "Foundation/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::optional<std::string> readRegularFile(const std::string& path, FileReadFailure* failure) {
    // Every failure path ends here, so `missing` is true only for ENOENT, and an error of 0 stands
    // for a file of the wrong kind.
    auto fail = [&](int error) -> std::optional<std::string> {
        failure->missing = error == ENOENT;
        failure->reason = error ? std::strerror(error) : "not a regular file";
        return std::nullopt;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        // A directory reports the text for EISDIR; other kinds of file get 0 and so read as "not a
        // regular file".
        int error = S_ISREG(status.st_mode) ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
        ::close(fd);
        return fail(error);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return fail(error);
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}
