/*
 * Checks UTF-8 and UTF-16 conversion both ways, with U+FFFD for ill-formed input, and that
 * cp1252::ToNative turns Windows-1252 text into UTF-8.
 */
#include "core/Cp1252.h"
#include "core/Utf8.h"

#include <gtest/gtest.h>

using namespace vrtq;

TEST(Utf8, ConvertsBothWaysAndReplacesWhatIsNotWellFormed)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
        bool roundTrip;
    };
    const Case cases[] = {
        { "ascii", "C:\\base.fdb", u"C:\\base.fdb", true },
        { "two-byte letters",
            "Donn\xC3\xA9"
            "es",
            u"Donn\u00E9es", true },
        { "three-byte letters", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C", true },
        { "beyond the BMP", "\xF0\x9F\x98\x80", u"\U0001F600", true },
        { "Windows-1252 byte", "caf\xE9", u"caf\uFFFD", false },
        { "overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", false },
        { "encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false },
        { "cut sequence", "\xE6\x97", u"\uFFFD\uFFFD", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8::ToUtf16(c.utf8), c.utf16);
        // Only well-formed cases go back, since replaced input cannot give its original bytes.
        if (c.roundTrip) {
            EXPECT_EQ(utf8::FromUtf16(c.utf16), c.utf8);
        }
    }
    // A lone high surrogate becomes U+FFFD, written as EF BF BD in UTF-8.
    EXPECT_EQ(utf8::FromUtf16(u"a\xD800"
                              "b"),
        "a\xEF\xBF\xBD"
        "b");
}

TEST(Utf8, ADatabaseTextQuotedInAMessageIsUtf8)
{
    // 0xE9 becomes C3 A9, and 0x80, the euro sign in Windows-1252, becomes E2 82 AC.
    EXPECT_EQ(cp1252::ToNative("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
}
