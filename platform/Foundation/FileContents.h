// Reading a whole file of the bundle, with the reason when it cannot be read.
#pragma once

#include <optional>
#include <string>

struct FileReadFailure {
    bool missing = false;  // there is no such file
    std::string reason;    // the system's reason ("Permission denied"), or "not a regular file"
};

// The content of the regular file at `path`, or nothing with `failure` saying why. Opening never
// waits: a FIFO is refused, not waited on.
std::optional<std::string> readRegularFile(const std::string& path, FileReadFailure* failure);
