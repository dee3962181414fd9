// StripRtfTags on whole texts. Inputs and results are bytes: "\r" CR, "\n" LF,
// "\t" TAB, "\0" NUL, "\xE9" e acute and "\xE8" e grave in Windows-1252.
#include "export/rtf_filter.h"
#include "rtf_bytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <string_view>

namespace
{

using namespace std::string_view_literals;
using vrtq::test::ShowBytes;

struct FilterCase {
    std::string_view input;
    std::string_view expected;
    bool singleLine = false;
    int maxLen = -1;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << '"' << ShowBytes(c.input) << "\" SingleLine=" << c.singleLine << " MaxLen=" << c.maxLen;
}

class StripRtfTagsTest : public testing::TestWithParam<FilterCase>
{
};

TEST_P(StripRtfTagsTest, GivesTheExpectedBytesWhateverTrimStartIs)
{
    const FilterCase& c = GetParam();
    for (const bool trimStart : { true, false }) {
        SCOPED_TRACE(trimStart ? "TrimStart true" : "TrimStart false");
        const std::string result = vrtq::StripRtfTags(c.input, c.singleLine, trimStart, c.maxLen);
        EXPECT_EQ(ShowBytes(result), ShowBytes(c.expected));
        EXPECT_EQ(result, c.expected) << "(byte for byte)";
    }
}

// The control words on their own: line breaks, tab and hex-coded characters.
constexpr FilterCase ControlWordCases[] = {
    { "{\\rtf1 a\\par b}"sv, "a\r\nb"sv },
    { "{\\rtf1 a\\par b}"sv, "a b"sv, true },
    { "{\\rtf1 a\\line b}"sv, "a\r\nb"sv },
    { "{\\rtf1 a\\line b}"sv, "a b"sv, true },
    { "{\\rtf1 a\\pard b}"sv, "a\r\nb"sv },
    { "{\\rtf1 a\\pard b}"sv, "a b"sv, true },
    { "{\\rtf1 a\\tab b}"sv, "a\tb"sv },
    { "{\\rtf1 a\\tab b}"sv, "a\tb"sv, true },
    { "{\\rtf1 a\\par\\par b}"sv, "a\r\n\r\nb"sv },
    { "{\\rtf1 a\\par\\par b}"sv, "a  b"sv, true },
    { "{\\rtf1 a\\par\\tab b}"sv, "a\r\n\tb"sv },
    { "{\\rtf1 a\\par\r\nb}"sv, "a\r\nb"sv },
    // Exact, case-sensitive words only.
    { "{\\rtf1 a\\pardeftab720 b}"sv, "ab"sv },
    { "{\\rtf1 a\\par1 b}"sv, "ab"sv },
    { "{\\rtf1 a\\PAR b}"sv, "ab"sv },
    { "{\\rtf1 x\\tab1 y}"sv, "xy"sv },
    // A brace joins the word, which then never matches.
    { "{\\rtf1 a\\par}"sv, "a"sv },
    { "{\\rtf1 a\\par{\\b x}c}"sv, "ac"sv },
    // Hex-coded characters act at their fourth byte; what follows is text again.
    { "{\\rtf1 caf\\'e9 au lait}"sv, "caf\xE9 au lait"sv },
    { "{\\rtf1 caf\\'E9 au lait}"sv, "caf\xE9 au lait"sv },
    { "{\\rtf1 x\\'e9y}"sv, "x\xE9y"sv },
    { "{\\rtf1 x\\'e9\\'e8y}"sv, "x\xE9\xE8y"sv },
    { "{\\rtf1 x\\'e9 y}"sv, "x\xE9 y"sv },
    { "{\\rtf1 x\\'0d\\'0ay}"sv, "x\r\ny"sv },
    { "{\\rtf1 x\\'00y}"sv, "x\0y"sv },
    { "{\\rtf1 x\\'4\0y}"sv, "x\x04y"sv },
    { "{\\rtf1 x\\' 9y}"sv, "x9y"sv },
    { "{\\rtf1 x\\'9 y}"sv, "xy"sv },
    // Actions add their output at any depth.
    { "{\\rtf1 a{\\b b\\par }c}"sv, "a\r\nc"sv },
    { "{\\rtf1 a{\\f0\\'e9;}c}"sv,
        "a\xE9"
        "c"sv },
    { "{\\rtf1 x\\\\'e9y}"sv, "x\\'e9y"sv },
    // A malformed escape drops only itself; the rest of the text is kept.
    { "{\\rtf1 x\\'g1y}"sv, "xy"sv },
    // The closing brace at fourth place still counts: in the second row it brings
    // y back to level 1, where it is kept.
    { "{\\rtf1 x\\'e}y}"sv, "xy"sv },
    { "{\\rtf1 x{\\'e}y}"sv, "xy"sv },
    { "{\\rtf1 x\\'\0"
      "4y}"sv,
        "xy"sv },
    { "{\\rtf1 \\par a}"sv, "a"sv },
};
INSTANTIATE_TEST_SUITE_P(ControlWords, StripRtfTagsTest, testing::ValuesIn(ControlWordCases));

constexpr std::string_view Document = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Sans;}}\r\n"
                                      "\\pard\\f0\\fs20 Un caf\\'e9 cr\\'e8me\\par\r\n"
                                      "Fin du texte\\par\r\n"
                                      "}\r\n"sv;

// Groups, escapes, line ends, trims and the cap.
constexpr FilterCase FilterCases[] = {
    { Document, "Un caf\xE9 cr\xE8me\r\nFin du texte"sv },
    { Document, "Un caf\xE9 cr\xE8me Fin du texte "sv, true },
    { Document, "Un caf\xE9 ..."sv, false, 8 },
    { "Ligne 1\r\nLigne 2\r\n"sv, "Ligne 1\r\nLigne 2"sv },
    { "  Texte  \r\n"sv, "Texte  "sv },
    { "a\\{b\\}c\\\\d"sv, "a{b}c\\d"sv },
    { "\\\\{x}"sv, "\\{x"sv },
    { "\\\\\\\\"sv, "\\\\\\"sv },
    { "x\\\\\\par y"sv, "x\\\\par y"sv },
    { "Fin\\par"sv, "Fin"sv },
    { "Fin\\par\r\n"sv, "Fin"sv },
    { "Fin\\par "sv, "Fin "sv, true },
    { "{A\\par}B"sv, "A"sv },
    { "{\\b gras\\b0}suite et fin"sv, "graset fin"sv },
    { "{\\rtf1 Un {\\b gras} mot}"sv, "Un  mot"sv },
    { "{{{x}}}y"sv, "y"sv },
    { "{a\r\nb}"sv, "ab"sv },
    { "{\\rtf1{\\fonttbl{\\f0 Caf\\'e9;}}Texte}"sv, "\xE9Texte"sv },
    { "a\\tab b"sv, "a\tb"sv },
    { "A\\tab\\tab B"sv, "A\t\tB"sv },
    { "a\\line b"sv, "a\r\nb"sv },
    { "a\\PAR b"sv, "ab"sv },
    { "a\\~b c"sv, "ac"sv },
    { "a\\\r\nb"sv, "a\nb"sv },
    { "A\\par\r\nB"sv, "A\r\n\nB"sv },
    { "{\\rtf1 A\\par\r\nB}"sv, "A\r\nB"sv },
    { "caf\\'e9s"sv, "caf\xE9s"sv },
    { "a}b"sv, "ab"sv },
    { "x}}\r\ny"sv, "x\r\ny"sv },
    { "\r\n\t"sv, ""sv },
    { "\\par\r"sv, ""sv },
    { ""sv, ""sv },
    { "abc \t"sv, "abc "sv },
    { "abc\xA0"sv, "abc\xA0"sv },
    { "\xA0"
      "abc"sv,
        "\xA0"
        "abc"sv },
    { "  Bonjour le monde\r\n"sv, "Bonjour..."sv, false, 7 },
    { "Bonjour"sv, "Bonjour"sv, false, 7 },
    { "Bonjour"sv, "Bonjour"sv, false, 0 },
    { "Bonjour"sv, "Bonjour"sv, false, -1 },
    { "Bonjour"sv, "Bonjour"sv, false, INT_MAX },
    { "Bonjour"sv, "Bonjour"sv, false, INT_MIN },
    // The cap counts bytes and may split a line break.
    { "a\r\nb"sv, "a\r..."sv, false, 2 },
    // A malformed escape drops only itself; the trims and the cap still apply.
    { "  ab\\'zz cd"sv, "ab cd"sv },
    { "{\\rtf1 Un\\par\r\nDeux \\'g1 trois}"sv, "Un\r\nD..."sv, false, 5 },
};
INSTANTIATE_TEST_SUITE_P(Filter, StripRtfTagsTest, testing::ValuesIn(FilterCases));

// Long inputs go through the bulk scans; the byte that ends a run must be found
// wherever it falls, across the scanner's 16-, 64- and 128-byte blocks and its tail.
TEST(StripRtfTagsRuns, FindsEveryRunEndAtAnyOffset)
{
    for (std::size_t n = 1; n <= 320; ++n) {
        SCOPED_TRACE("run of " + std::to_string(n) + " bytes");
        const std::string run(n, 'a');
        const auto strip = [](const std::string& text) { return vrtq::StripRtfTags(text, false, true, -1); };
        EXPECT_EQ(strip(run + "{{x}}b" + run), run + "b" + run);
        EXPECT_EQ(strip(run + "\\'e9" + run), run + "\xE9" + run);
        EXPECT_EQ(strip(run + "\\'zz" + run), run + run);
        EXPECT_EQ(strip(run + "\\\\" + run), run + "\\" + run);
        EXPECT_EQ(strip(run + "\r\n" + run), run + "\r\n" + run);
        EXPECT_EQ(strip("{" + run + "\r\n" + run + "}"), run + run);
        EXPECT_EQ(strip("{" + run + "\\par " + run + "}"), run + "\r\n" + run);
        EXPECT_EQ(strip("{{" + run + "\r\n" + run + "}}z"), "z");
        EXPECT_EQ(strip("\\" + run + " x" + run), "x" + run);
        EXPECT_EQ(strip("y\\" + run + "\r\nx"), "y\nx");
        EXPECT_EQ(strip("{\\" + run + "\r\nx}"), "x");
        EXPECT_EQ(strip("\\" + run + "}x " + run), run);
    }
}

// A hex-coded character cut off by the end of the text adds nothing.
TEST(StripRtfTagsRuns, UnfinishedHexCodeAtTheEndAddsNothing)
{
    EXPECT_EQ(vrtq::StripRtfTags("ab\\'", false, true, -1), "ab");
    EXPECT_EQ(vrtq::StripRtfTags("ab\\'e", false, true, -1), "ab");
    EXPECT_EQ(vrtq::StripRtfTags("ab\\'e9", false, true, -1), "ab\xE9");
}

} // namespace
