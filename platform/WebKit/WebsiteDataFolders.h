// Where the web views of this program keep what pages store (local storage, IndexedDB, the Cache
// API, cookies) and what the engine caches: in folders of the program's own, named by its bundle
// identifier, under the XDG data home (~/.local/share) and cache home (~/.cache). Nothing goes to
// the engine's default folders, which every program that uses them shares.
#pragma once

#include <string>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace WebsiteDataFolders {

// Makes the two folders, once. A folder that cannot be made, or a cache folder that cannot be
// written to, ends the program with one line that names the folder and the reason, and status 1.
// The application's start calls this before anything shows, as the platform makes an
// application's own folders before it runs.
void make();

// The network session that every web view of the program is made with, made on first use with
// the two folders (made first if need be).
WebKitNetworkSession* networkSession();

// The folder, inside the cache folder, for the compiled content filters.
std::string contentFilterFolder();

// The name of the program's folders: its bundle identifier, or for a program outside a bundle
// its file name.
std::string folderName();

}  // namespace WebsiteDataFolders
