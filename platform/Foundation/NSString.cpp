/*
 * Converts between UTF-8 and the UTF-16 code units an NSString holds, checking strictly on the way
 * in and replacing lone surrogates on the way out.
 */
#include "Foundation/NSString.h"

#include <glib.h>

Strong<NSString> NSString::withUTF8(std::string_view text) {
    // Decoded by hand: GLib's converters stop at an embedded NUL, which is text like any other.
    std::u16string characters;
    characters.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0xC3 >> 5 is 0x6, so two bytes. A stray
        // continuation byte, or 0xF8 and above, gives 0 and rejects the text.
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return nullptr;
        // Keeps the payload bits of the lead byte: for two bytes the mask is 0x7F >> 2 = 0x1F, so
        // C3 A9 starts at 0x03 and ends at 0xE9.
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return nullptr;
            c = (c << 6) | (next & 0x3F);
        }
        // The least code point each length may carry: C0 80 decodes to 0, which is below 0x80, so
        // it is refused.
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return nullptr;  // overlong or not a scalar
        if (c >= 0x10000) {
            // U+1F600 becomes 0xF600 once 0x10000 is taken off, which gives 0xD83D, then 0xDE00.
            characters += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            characters += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            characters += static_cast<char16_t>(c);
        }
        i += length;
    }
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
        // A valid high and low pair is joined back into one code point, and the index skips past
        // the low half.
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
