#include "WebKit/ServedFile.h"

#include <webkit/webkit.h>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ServedFile {

namespace {

constexpr int kMostLinksFollowed = 40;  // as the kernel allows, so that a loop of links ends

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

long openat2(int folder, const char* path, int flags, unsigned long long resolve) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags);
    how.resolve = resolve;
    long fd = syscall(SYS_openat2, folder, path, &how, sizeof how);
    return fd < 0 ? -errno : fd;
}

std::deque<std::string> componentsOf(const std::string& path) {
    std::deque<std::string> components;
    std::istringstream stream(path);
    for (std::string component; std::getline(stream, component, '/');)
        if (!component.empty() && component != ".") components.push_back(component);
    return components;
}

// Resolves `relative` beneath `folder` one component at a time, each opened with O_NOFOLLOW and
// held while the walk goes on below it, so that nothing renamed meanwhile can move the walk
// elsewhere. A relative symbolic link is followed (when `followLinks`) by walking its target in
// its place; an absolute one, or a parent step above `folder`, is a way out.
int walk(int folder, const std::string& relative, int flags, bool followLinks) {
    std::vector<Descriptor> entered;  // the folders walked into, below `folder`
    auto current = [&] { return entered.empty() ? folder : entered.back().get(); };
    std::deque<std::string> remaining = componentsOf(relative);
    std::string last = ".";
    int linksFollowed = 0;
    while (!remaining.empty()) {
        std::string name = std::move(remaining.front());
        remaining.pop_front();
        if (name == "..") {
            if (entered.empty()) return -EXDEV;
            entered.pop_back();
            continue;
        }
        Descriptor step(openat(current(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!step.valid()) return -errno;
        struct stat status;
        if (fstat(step.get(), &status) != 0) return -errno;
        if (S_ISLNK(status.st_mode)) {
            if (!followLinks || ++linksFollowed > kMostLinksFollowed) return -ELOOP;
            char target[PATH_MAX];
            ssize_t length = readlinkat(current(), name.c_str(), target, sizeof target);
            if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) return -ELOOP;
            if (target[0] == '/') return -EXDEV;
            std::deque<std::string> targetComponents = componentsOf(std::string(target, static_cast<std::size_t>(length)));
            remaining.insert(remaining.begin(), targetComponents.begin(), targetComponents.end());
            continue;
        }
        if (remaining.empty()) {
            last = name;
            break;
        }
        if (!S_ISDIR(status.st_mode)) return -ENOTDIR;
        entered.push_back(std::move(step));
    }
    // A name swapped for a link since its check above fails here, with ELOOP.
    int fd = openat(current(), last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

// Opens the canonical path `path` as a place (O_PATH), through no symbolic link at all.
int openCanonical(const std::string& path) {
    long fd = openat2(AT_FDCWD, path.c_str(), O_PATH | O_CLOEXEC, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    if (fd != -ENOSYS) return static_cast<int>(fd);
    Descriptor root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return -errno;
    return walk(root.get(), path, O_PATH, false);
}

// `path` relative to the canonical `folder`, when it names a place at or below it: by its
// spelling, or else through an enclosing folder that is `folder` by another name (a path given
// through a symbolic link to the folder, say). Either way the result is only ever opened beneath
// the folder.
std::optional<std::string> relativeTo(const std::string& path, const std::string& folder) {
    std::string prefix = folder.back() == '/' ? folder : folder + "/";
    if (path == folder) return std::string();
    if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
    for (std::size_t end = path.size(); end != std::string::npos && end > 0; end = path.rfind('/', end - 1))
        if (canonical(path.substr(0, end)) == folder) return end < path.size() ? path.substr(end + 1) : std::string();
    return std::nullopt;
}

// What the worker found: the file's bytes and type.
struct Served {
    std::string content;
    std::string mimeType;
};

GError* errorFor(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file");
    case EXDEV:
    case ELOOP:
        return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "outside the read access");
    default:
        return g_error_new(G_IO_ERROR, g_io_error_from_errno(error), "the file cannot be read: %s", g_strerror(error));
    }
}

// Opens the file that `path` names within `scope`; the descriptor, or the error.
int openWithin(const std::string& scope, const std::string& path, GError** error) {
    Descriptor scopePlace(openCanonical(scope));
    struct stat scopeStatus;
    if (!scopePlace.valid() || fstat(scopePlace.get(), &scopeStatus) != 0) {
        *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "the read access is gone");
        return -1;
    }
    bool oneFile = !S_ISDIR(scopeStatus.st_mode);
    std::string folder = oneFile ? scope.substr(0, std::max<std::size_t>(scope.rfind('/'), 1)) : scope;
    std::optional<std::string> relative = relativeTo(path, folder);
    if (!relative) {
        *error = errorFor(EXDEV);
        return -1;
    }
    Descriptor folderPlace(oneFile ? openCanonical(folder) : dup(scopePlace.get()));
    int fd = folderPlace.valid() ? openBeneath(folderPlace.get(), *relative, Resolver::kernel) : -EXDEV;
    if (fd < 0) {
        *error = errorFor(-fd);
        return -1;
    }
    Descriptor file(fd);
    struct stat status;
    if (fstat(file.get(), &status) != 0) {
        *error = errorFor(errno);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_REGULAR_FILE, "not a regular file");
        return -1;
    }
    if (oneFile && (status.st_dev != scopeStatus.st_dev || status.st_ino != scopeStatus.st_ino)) {
        *error = errorFor(EXDEV);
        return -1;
    }
    return file.release();
}

// Reads what the file held when it was opened: its size then, at most.
bool readAll(int fd, std::string& content, GError** error) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *error = errorFor(errno);
        return false;
    }
    content.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t count = read(fd, content.data() + done, content.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            *error = errorFor(errno);
            return false;
        }
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    content.resize(done);
    return true;
}

struct Job {
    std::string scope;
    std::string path;
};

void work(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    GError* error = nullptr;
    Descriptor file(openWithin(job->scope, job->path, &error));
    auto served = std::make_unique<Served>();
    if (!file.valid() || !readAll(file.get(), served->content, &error)) return g_task_return_error(task, error);
    served->mimeType = mimeTypeOf(job->path, served->content);
    g_task_return_pointer(task, served.release(), [](gpointer served) { delete static_cast<Served*>(served); });
}

void finished(GObject*, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<WebKitURISchemeRequest*>(data);
    GError* error = nullptr;
    std::unique_ptr<Served> served(static_cast<Served*>(g_task_propagate_pointer(G_TASK(result), &error)));
    if (served) {
        auto length = static_cast<gint64>(served->content.size());
        auto* content = new std::string(std::move(served->content));
        GBytes* bytes = g_bytes_new_with_free_func(content->data(), content->size(),
                                                   [](gpointer content) { delete static_cast<std::string*>(content); },
                                                   content);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        // The type also as a header: some readers look there alone (WebAssembly's streaming compile).
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
        webkit_uri_scheme_response_set_content_type(response, served->mimeType.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_set_content_type(headers, served->mimeType.c_str(), nullptr);
        soup_message_headers_set_content_length(headers, length);
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    } else {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
    g_object_unref(request);
}

// The system's table of types by file extension (/etc/mime.types, from media-types), for the
// types that the shared MIME database does not know by name (WebAssembly, for one).
std::string mimeTypeByExtension(const std::string& name) {
    static const auto* byExtension = [] {
        auto* table = new std::unordered_map<std::string, std::string>;
        std::ifstream file("/etc/mime.types");
        for (std::string line; std::getline(file, line);) {
            std::istringstream words(line);
            std::string type;
            if (!(words >> type) || type[0] == '#') continue;
            for (std::string extension; words >> extension;) table->emplace(extension, type);
        }
        return table;
    }();
    std::size_t dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.') return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto found = byExtension->find(extension);
    return found == byExtension->end() ? std::string() : found->second;
}

}  // namespace

std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : "";
}

int openBeneath(int folder, const std::string& relative, Resolver resolver) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (resolver == Resolver::kernel) {
        long fd = openat2(folder, relative.empty() ? "." : relative.c_str(), kFlags,
                          RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
        if (fd != -ENOSYS) return static_cast<int>(fd);
    }
    return walk(folder, relative, kFlags, true);
}

std::string mimeTypeOf(const std::string& name, const std::string& data) {
    constexpr char kUnknown[] = "application/octet-stream";
    gchar* contentType = g_content_type_guess(name.c_str(), reinterpret_cast<const guchar*>(data.data()), data.size(),
                                              nullptr);
    gchar* mimeType = contentType ? g_content_type_get_mime_type(contentType) : nullptr;
    std::string result = mimeType ? mimeType : kUnknown;
    g_free(mimeType);
    g_free(contentType);
    if (result != kUnknown) return result;
    std::string byExtension = mimeTypeByExtension(name);
    return byExtension.empty() ? result : byExtension;
}

void respond(WebKitURISchemeRequest* request, const std::string& scope, const std::string& path) {
    GTask* task = g_task_new(nullptr, nullptr, finished, g_object_ref(request));
    g_task_set_task_data(task, new Job{scope, path}, [](gpointer job) { delete static_cast<Job*>(job); });
    g_task_run_in_thread(task, work);
    g_object_unref(task);
}

}  // namespace ServedFile
