#include "Foundation/NSString.h"

#include <glib.h>

Strong<NSString> NSString::withUTF8(std::string_view text) {
    glong length = 0;
    gunichar2* units = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &length, nullptr);
    if (!units) return nullptr;
    std::u16string characters(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(length));
    g_free(units);
    return withCharacters(std::move(characters));
}

Strong<NSString> NSString::withCharacters(std::u16string characters) {
    return makeObject<NSString>(std::move(characters));
}

std::string NSString::UTF8String() const {
    std::string text;
    text.reserve(characters_.size());
    for (std::size_t i = 0; i < characters_.size(); ++i) {
        char32_t c = characters_[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < characters_.size() && characters_[i + 1] >= 0xDC00 &&
            characters_[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (characters_[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        char buffer[6];
        text.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
    }
    return text;
}

BOOL NSString::isEqualToString(const NSString* other) const { return other && characters_ == other->characters_; }
