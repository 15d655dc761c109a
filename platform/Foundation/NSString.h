// Immutable text, kept as UTF-16 code units as the platform keeps it, so that no text is changed
// on its way in: an embedded NUL or a lone surrogate stays what it is.
#pragma once

#include "objc/Strong.h"

#include <string>
#include <string_view>

class NSString : public NSObject {
public:
    explicit NSString(std::u16string characters) : characters_(std::move(characters)) {}

    // Null when `text` is not valid UTF-8.
    static Strong<NSString> withUTF8(std::string_view text);
    static Strong<NSString> withCharacters(std::u16string characters);

    const std::u16string& characters() const { return characters_; }
    std::size_t length() const { return characters_.size(); }
    // UTF-8; a lone surrogate becomes U+FFFD.
    std::string UTF8String() const;

    // Equality of the UTF-16 code units, whole text against whole text, case-sensitive.
    BOOL isEqualToString(const NSString* other) const;

private:
    std::u16string characters_;
};
