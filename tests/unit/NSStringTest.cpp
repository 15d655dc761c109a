/*
 * Checks NSString's conversions between UTF-8 and UTF-16. withUTF8 round-trips valid text,
 * including an embedded NUL and the empty string, and returns null for bytes that are not UTF-8.
 * UTF8String writes a lone surrogate as the replacement character.
 */
#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

namespace {

TEST(NSString, ConvertsUTF8WithoutLossAndRefusesWhatIsNotUTF8) {
    using namespace std::string_literals;
    // Each pair is UTF-8 bytes and the UTF-16 code units they must give. The s-suffixed literals
    // keep the embedded NUL that a C string would stop at.
    std::pair<std::string, std::u16string> valid[] = {
        {"open-preferences", u"open-preferences"},
        {"ab\0cd"s, u"ab\0cd"s},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x80\x94", u"\u2014"},
        {"\xF0\x9F\x99\x82", u"\U0001F642"},
        {"", u""},
    };
    for (const auto& [text, characters] : valid) {
        auto string = NSString::withUTF8(text);
        ASSERT_TRUE(string) << text;
        EXPECT_EQ(string->characters(), characters) << text;
        EXPECT_EQ(string->UTF8String(), text);
    }
    for (std::string invalid : {"\xC3"s, "\xC0\xAF"s, "\xED\xA0\x80"s, "\xF4\x90\x80\x80"s, "a\x80"s, "\xFF"s})
        EXPECT_FALSE(NSString::withUTF8(invalid)) << "invalid UTF-8 is not text";
}

TEST(NSString, WritesALoneSurrogateAsTheReplacementCharacter) {
    EXPECT_EQ(NSString::withCharacters(u"a\xD800z")->UTF8String(), "a\xEF\xBF\xBDz");
    // So a message body ending in a lone surrogate never equals the request text.
    EXPECT_FALSE(NSString::withCharacters(u"open-preferences\xD800")
                     ->isEqualToString(NSString::withUTF8("open-preferences").get()));
}

}  // namespace
