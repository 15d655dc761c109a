#include "WebKit/WebsiteDataFolders.h"

#include "AppKit/CannotStart.h"
#include "Foundation/NSBundle.h"

#include <glib/gstdio.h>
#include <webkit/webkit.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace WebsiteDataFolders {

namespace {

std::string inHome(const char* home) {
    gchar* path = g_build_filename(home, folderName().c_str(), nullptr);
    std::string folder = path;
    g_free(path);
    return folder;
}

std::string dataFolder() { return inHome(g_get_user_data_dir()); }
std::string cacheFolder() { return inHome(g_get_user_cache_dir()); }

[[noreturn]] void cannotUse(const std::string& folder, const char* what, int error, const char* home) {
    exitBecauseCannotStart(folder + ": cannot " + what + ": " + std::strerror(error) + "; the " + home +
                           " must be a folder that can be written to");
}

void makeFolder(const std::string& folder, const char* home) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) cannotUse(folder, "make the folder", errno, home);
}

// Writes and removes a small file in `folder`: the engine writes its compiled filter through
// there, and a folder it cannot write to (read-only, or on a full disk) would leave the page
// unserved.
void checkWritable(const std::string& folder, const char* home) {
    std::string pattern = folder + "/.write-check-XXXXXX";
    int fd = g_mkstemp(pattern.data());
    if (fd < 0) cannotUse(folder, "write to the folder", errno, home);
    static const char block[16384] = {};
    int error = 0;
    if (::write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block)) error = errno ? errno : ENOSPC;
    if (::close(fd) != 0 && !error) error = errno;
    g_unlink(pattern.c_str());
    if (error) cannotUse(folder, "write to the folder", error, home);
}

}  // namespace

std::string folderName() {
    std::string identifier = NSBundle::mainBundle()->infoString("CFBundleIdentifier");
    // An identifier names one folder: never a path into or out of the home.
    if (identifier.empty() || identifier.find('/') != std::string::npos || identifier == "." || identifier == "..")
        return program_invocation_short_name;
    return identifier;
}

std::string contentFilterFolder() { return cacheFolder() + "/content-filters"; }

void make() {
    static bool made = [] {
        const char* dataHome = "data home (XDG_DATA_HOME, or ~/.local/share)";
        const char* cacheHome = "cache home (XDG_CACHE_HOME, or ~/.cache)";
        makeFolder(dataFolder(), dataHome);
        makeFolder(cacheFolder(), cacheHome);
        makeFolder(contentFilterFolder(), cacheHome);
        checkWritable(contentFilterFolder(), cacheHome);
        // The engine compiles the filter into a temporary file first.
        checkWritable(g_get_tmp_dir(), "temporary folder (TMPDIR, or /tmp)");
        return true;
    }();
    (void)made;
}

WebKitNetworkSession* networkSession() {
    static WebKitNetworkSession* session = [] {  // kept until the program ends, as web views use it
        make();
        return webkit_network_session_new(dataFolder().c_str(), cacheFolder().c_str());
    }();
    return session;
}

}  // namespace WebsiteDataFolders
