/*
 * Checks that all 256 bytes survive Windows-1252 to UTF-16 and back, and that code points outside
 * the code page become '?'.
 */
#include "core/Cp1252.h"

#include <gtest/gtest.h>

using namespace vrtq;

TEST(Cp1252, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(cp1252::FromUtf16(cp1252::ToUtf16(all)), all);
}

TEST(Cp1252, MapsTheHighRangeAndReplacesTheRest)
{
    EXPECT_EQ(cp1252::ToUnicode(0x80), U'\u20AC');
    EXPECT_EQ(cp1252::ToUnicode(0xE9), U'\u00E9');
    EXPECT_EQ(cp1252::FromUtf16(u"\u20ACt\u00E9\u0153"), "\x80t\xE9\x9C");
    // A surrogate pair gives a single '?', not one per unit.
    EXPECT_EQ(cp1252::FromUtf16(u"\u4E2D\U0001F600x"), "??x");
}
