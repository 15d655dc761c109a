// One file of a web view's read access, served to its scheme.
//
// The file is resolved and opened in one step beneath the descriptor of the read-access folder,
// and what is served is judged by the descriptor held: only a regular file, whatever its name
// leads to. So a folder swapped for a symbolic link between a check and the open cannot lead the
// read outside, and a FIFO or a device node inside the folder is refused. The open and the read
// run on a worker thread, so that a file that is slow to open or to read never holds up the main
// thread; the open never waits for a writer.
#pragma once

#include <string>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace ServedFile {

// Answers `request` with the file at `path` (absolute, as requested) when it lies within `scope`
// (canonical: a folder, or the one file that may be read), with an error otherwise. Returns at
// once; the request is finished later, on the main thread.
void respond(WebKitURISchemeRequest* request, const std::string& scope, const std::string& path);

// The canonical path of `path`: absolute, symbolic links resolved; empty when it does not exist.
std::string canonical(const std::string& path);

// How a path is resolved beneath a folder: by the kernel (openat2 with RESOLVE_BENEATH), or by a
// walk of our own, one component at a time with O_NOFOLLOW, for kernels without openat2.
enum class Resolver { kernel, walk };

// Opens `relative` beneath the folder `folder` (a descriptor) for reading, without blocking.
// Symbolic links are followed while they stay beneath the folder; an absolute link, a parent step
// above it or a link that leads out of it is refused. Returns the descriptor, or -errno (EXDEV
// for a way out of the folder).
int openBeneath(int folder, const std::string& relative, Resolver resolver);

// The MIME type of the file `name` with the content `data`, from the system's type database.
std::string mimeTypeOf(const std::string& name, const std::string& data);

}  // namespace ServedFile
