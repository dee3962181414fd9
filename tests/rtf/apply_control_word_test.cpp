// ApplyControlWord on its own: what it adds, which flags it sets, what it leaves.
#include "export/rtf_filter.h"
#include "rtf_bytes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace
{

using namespace std::string_view_literals;
using vrtq::test::ShowBytes;

// A state in the middle of a run: text already converted, inside a deep group,
// a word being collected.
vrtq::RtfFilterState StateWith(std::string_view word, unsigned char currentChar, bool singleLine)
{
    vrtq::RtfFilterState state;
    state.PlainText = "ab";
    state.ControlWord = std::string(word);
    state.CurrentChar = currentChar;
    state.PreviousChar = 'q';
    state.InControlWord = true;
    state.GroupDepth = 5;
    state.SkipChar = false;
    state.SingleLine = singleLine;
    return state;
}

// The values ApplyControlWord never changes.
void ExpectUntouched(const vrtq::RtfFilterState& state, std::string_view word)
{
    EXPECT_EQ(state.ControlWord, word);
    EXPECT_EQ(state.GroupDepth, 5);
    EXPECT_EQ(state.PreviousChar, 'q');
}

struct ActionCase {
    std::string_view word;
    unsigned char currentChar;
    bool singleLine;
    // Added after "ab"; empty means the call does nothing at all.
    std::string_view added;
};

void PrintTo(const ActionCase& c, std::ostream* os)
{
    *os << '"' << ShowBytes(c.word) << "\" at \""
        << ShowBytes(std::string(1, static_cast<char>(c.currentChar))) << "\" SingleLine=" << c.singleLine;
}

class ApplyControlWordTest : public testing::TestWithParam<ActionCase>
{
};

TEST_P(ApplyControlWordTest, AppendsAndEndsTheWordOnlyWhenItActs)
{
    const ActionCase& c = GetParam();
    vrtq::RtfFilterState state = StateWith(c.word, c.currentChar, c.singleLine);
    vrtq::ApplyControlWord(state);

    EXPECT_EQ(ShowBytes(state.PlainText), ShowBytes("ab" + std::string(c.added)));
    const bool acted = !c.added.empty();
    EXPECT_EQ(state.InControlWord, !acted);
    EXPECT_EQ(state.SkipChar, acted);
    ExpectUntouched(state, c.word);
}

constexpr ActionCase ActionCases[] = {
    // Line and tab words act only in an ending call: CR, LF, blank or backslash.
    { "\\par"sv, ' ', false, "\r\n"sv },
    { "\\par"sv, ' ', true, " "sv },
    { "\\line"sv, '\r', false, "\r\n"sv },
    { "\\line"sv, '\r', true, " "sv },
    { "\\pard"sv, '\n', false, "\r\n"sv },
    { "\\pard"sv, '\\', true, " "sv },
    { "\\tab"sv, '\\', false, "\t"sv },
    { "\\tab"sv, ' ', true, "\t"sv },
    // A growing call (the word ends with CurrentChar) never ends a line word.
    { "\\par"sv, 'r', false, ""sv },
    { "\\tab"sv, 'b', false, ""sv },
    { "\\par"sv, '}', false, ""sv },
    // Exact match only.
    { "\\Par"sv, ' ', false, ""sv },
    { "\\pa"sv, ' ', false, ""sv },
    { "\\pardeftab720"sv, ' ', false, ""sv },
    { "\\tab1"sv, ' ', false, ""sv },
    { "\\"sv, '\\', false, ""sv },
    // Hex-coded characters act on any call, the value appended unconverted.
    { "\\'e9"sv, '9', false, "\xE9"sv },
    { "\\'E9"sv, ' ', true, "\xE9"sv },
    { "\\'aF"sv, 'F', false, "\xAF"sv },
    { "\\'ff"sv, 'f', false, "\xFF"sv },
    { "\\'0a"sv, 'a', false, "\n"sv },
    { "\\'00"sv, '0', false, "\0"sv },
    { "\\'4\0"sv, '\0', false, "\x04"sv },
    { "\\'e"sv, 'e', false, ""sv },
    { "\\'e9x"sv, 'x', false, ""sv },
};
INSTANTIATE_TEST_SUITE_P(Words, ApplyControlWordTest, testing::ValuesIn(ActionCases));

// Two bytes that are not a hexadecimal number: the code drops only itself. It
// adds nothing but ends its word like a valid one, so the next byte is text.
class ApplyControlWordMalformedTest : public testing::TestWithParam<std::string_view>
{
};

TEST_P(ApplyControlWordMalformedTest, AddsNothingAndEndsTheWord)
{
    const std::string_view word = GetParam();
    vrtq::RtfFilterState state = StateWith(word, static_cast<unsigned char>(word.back()), false);
    vrtq::ApplyControlWord(state);

    EXPECT_EQ(ShowBytes(state.PlainText), "ab");
    EXPECT_FALSE(state.InControlWord);
    EXPECT_TRUE(state.SkipChar);
    ExpectUntouched(state, word);
}

INSTANTIATE_TEST_SUITE_P(NotHexadecimal, ApplyControlWordMalformedTest,
    testing::Values("\\'g1"sv, "\\'1g"sv, "\\'zz"sv,
        "\\'\0"
        "4"sv,
        "\\'\0\0"sv, "\\'+1"sv, "\\'-1"sv, "\\'$1"sv, "\\'{1"sv, "\\'1}"sv, "\\'\t1"sv,
        "\\'\xE9"
        "1"sv,
        "\\'1\xE9"sv));

} // namespace
