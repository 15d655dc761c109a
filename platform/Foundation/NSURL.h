// File URLs, the only kind this platform's programs use.
#pragma once

#include "Foundation/NSString.h"

#include <string>

class NSURL : public NSObject {
public:
    // `path` must be absolute; a folder's URL ends with a slash.
    static Strong<NSURL> fileURLWithPath(const std::string& path, BOOL isDirectory);
    // Null unless `text` is a file URL with an absolute path.
    static Strong<NSURL> withString(const std::string& text);

    // The URL as text, percent-encoded ("file:///…").
    const std::string& absoluteString() const { return text_; }
    // The file system path, decoded.
    const std::string& path() const { return path_; }
    BOOL isFileURL() const { return YES; }

    NSURL(std::string text, std::string path) : text_(std::move(text)), path_(std::move(path)) {}

private:
    std::string text_;
    std::string path_;
};
