// The user.reg text parser, on strings.
#include "platform/registry/WineRegFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vrtq;

namespace
{

// ReadKey requires the first line "WINE REGISTRY Version 2"; the comment and #arch lines after it
// must be skipped.
constexpr std::string_view kHeader
    = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n\n#arch=win64\n\n";
// Single backslashes here, while section headers in the text double them.
constexpr std::u16string_view kPath = u"Software\\Tormivex\\Path";

// Puts the given lines under a section for kPath after a #time line, so every case also checks
// that option lines inside a section are skipped.
std::string InKey(std::string_view valueLines)
{
    return std::string(kHeader) + "[Software\\\\Tormivex\\\\Path] 1700000000\n#time=1d9a0c3b2f1e000\n"
        + std::string(valueLines) + "\n";
}

// UTF-16LE bytes of a string value, with its terminating NUL.
std::string StringData(std::u16string_view text)
{
    std::string data;
    for (const char16_t unit : text) {
        // Low byte first: u"A" gives 'A',0 and the NUL adds 0,0, so StringData(u"") is just two
        // zero bytes.
        data.push_back(static_cast<char>(unit & 0xFF));
        data.push_back(static_cast<char>(unit >> 8));
    }
    data.append(2, '\0');
    return data;
}

// Null both when the key is missing and when it holds other than exactly one value, so one
// ASSERT_NE catches either.
const winereg::Value* OnlyValue(const std::optional<winereg::Key>& key)
{
    if (!key || key->values.size() != 1)
        return nullptr;
    return &key->values.front();
}

struct LineCase {
    const char* label;
    std::string lines; // value line, continuation lines included
    // A malformed line still yields a value, marked unreadable, which is why every row expects
    // exactly one value named v.
    bool readable;
    // str(N) and hex(N) give type N; plain strings give 1, dword 4, untyped hex 3.
    std::uint32_t type; // checked when readable
    std::string data; // checked when readable
};

class ValueLine : public testing::TestWithParam<LineCase>
{
};

TEST_P(ValueLine, ReadsTypeAndData)
{
    const LineCase& c = GetParam();
    const auto key = winereg::ReadKey(InKey(c.lines), kPath);
    const winereg::Value* value = OnlyValue(key);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->name, u"v");
    ASSERT_EQ(value->readable, c.readable);
    if (c.readable) {
        EXPECT_EQ(value->type, c.type);
        EXPECT_EQ(value->data, c.data);
    }
}

using namespace std::string_literals;

// dword data is four little-endian bytes: dword:FFfe0102 stores 02,01,FE,FF. hex(N) reads N as
// hexadecimal, so hex(100000) is type 0x100000. \x takes up to four hex digits, \x00e9a being one
// unit then 'a'; octal takes up to three, \0377 being \037 then '7', and above 255 is unreadable.
// Raw UTF-8 is decoded, while invalid UTF-8 or a NUL byte makes the line unreadable.
const LineCase kLineCases[] = {
    { "PlainString", R"("v"="C:\\Data\\base.fdb")", true, 1, StringData(u"C:\\Data\\base.fdb") },
    { "EmptyString", R"("v"="")", true, 1, StringData(u"") },
    { "StrTag", R"("v"=str:"a")", true, 1, StringData(u"a") },
    { "ExpandString", R"("v"=str(2):"%APPDATA%\\base.fdb")", true, 2, StringData(u"%APPDATA%\\base.fdb") },
    { "MultiString", R"("v"=str(7):"a\0b")", true, 7, StringData(u"a\0b"s) },
    { "BlanksAroundEquals", "\"v\" = \t\"x\"  ", true, 1, StringData(u"x") },
    { "QuoteAndBrackets", R"("v"="say \"hi\" \[x\]")", true, 1, StringData(u"say \"hi\" [x]") },
    { "CEscapes", R"("v"="\a\b\t\n\v\f\r\e")", true, 1, StringData(u"\a\b\t\n\v\f\r\x1B") },
    { "OctalEscapes", R"("v"="\0\12\0377\177")", true, 1,
        StringData(u"\0\n\x1F"
                   u"7\x7F"s) },
    { "HexEscapes", R"("v"="\xe9\x4e2d\x00e9a\xd83d\xde00")", true, 1,
        StringData(u"\u00E9\u4E2D\u00E9a\xD83D\xDE00") },
    { "RawUtf8", "\"v\"=\"\xC3\xA9\xF0\x9F\x98\x80\"", true, 1, StringData(u"\u00E9\xD83D\xDE00") },
    { "Dword", R"("v"=dword:0000000a)", true, 4, "\x0A\0\0\0"s },
    { "DwordHigh", R"("v"=dword:FFfe0102)", true, 4, "\x02\x01\xFE\xFF"s },
    { "HexEmpty", R"("v"=hex:)", true, 3, "" },
    { "HexTypedEmpty", R"("v"=hex(4):)", true, 4, "" },
    { "Hex", R"("v"=hex:00,ff,7A)", true, 3, "\x00\xFF\x7A"s },
    { "HexTyped", R"("v"=hex(2):41,00,00,00)", true, 2, "A\0\0\0"s },
    { "HexTypeIsHex", R"("v"=hex(100000):01)", true, 0x100000, "\x01"s },
    { "HexTrailingComma", R"("v"=hex:01,)", true, 3, "\x01"s },
    { "HexContinued", "\"v\"=hex(1):43,00,\\\n  3a,00,\\\n  00,00", true, 1, "C\0:\0\0\0"s },
    { "HexContinuedAfterByte", "\"v\"=hex:01\\\n\t02", true, 3, "\x01\x02"s },
    { "CrLf", "\"v\"=\"x\"\r", true, 1, StringData(u"x") },

    { "Unterminated", R"("v"="C:\\base.fdb)", false, 0, "" },
    { "BackslashAtEnd", R"("v"="C:\)", false, 0, "" },
    { "UnknownEscape", R"("v"="C:\data")", false, 0, "" },
    { "HexEscapeWithoutDigits", R"("v"="\xg")", false, 0, "" },
    { "OctalAbove255", R"("v"="\777")", false, 0, "" },
    { "TextAfterClosingQuote", R"("v"="a" b")", false, 0, "" },
    { "BadUtf8", "\"v\"=\"\xE9t\xE9\"", false, 0, "" },
    { "TruncatedUtf8", "\"v\"=\"\xC3", false, 0, "" },
    { "NulByte", "\"v\"=\"a\0b\""s, false, 0, "" },
    { "NoEquals", R"("v" "x")", false, 0, "" },
    { "UnknownType", R"("v"=qword:1)", false, 0, "" },
    { "UnknownStrType", R"("v"=str(3):"x")", false, 0, "" },
    { "DwordNoDigits", R"("v"=dword:)", false, 0, "" },
    { "DwordTooLong", R"("v"=dword:000000001)", false, 0, "" },
    { "OddHexDigits", R"("v"=hex:0)", false, 0, "" },
    { "ThreeHexDigits", R"("v"=hex:000)", false, 0, "" },
    { "NotHex", R"("v"=hex:zz)", false, 0, "" },
    { "DoubleComma", R"("v"=hex:01,,02)", false, 0, "" },
    { "HexTypeUnclosed", R"("v"=hex(2:41,00)", false, 0, "" },
    { "ContinuationAtEnd", "\"v\"=hex:01,\\", false, 0, "" },
    { "BackslashMidLine", "\"v\"=hex:01,\\ 02\n  03", false, 0, "" },
};

INSTANTIATE_TEST_SUITE_P(WineRegFile, ValueLine, testing::ValuesIn(kLineCases),
    [](const auto& row) { return std::string(row.param.label); });

// Lines of one name, whatever their letter case, leave a single value: the last one.
struct RepeatCase {
    const char* label;
    std::string lines;
    // Values the key holds after all lines are read.
    std::size_t count; // values the key holds
    bool readable; // the last line of the name; its data is "last" when readable
    // Looked up with FindValue, so it need not match the case of any line.
    std::u16string name = u"v";
};

class RepeatedName : public testing::TestWithParam<RepeatCase>
{
};

TEST_P(RepeatedName, KeepsOnlyTheLastValue)
{
    const RepeatCase& c = GetParam();
    const auto key = winereg::ReadKey(InKey(c.lines), kPath);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->values.size(), c.count);
    const winereg::Value* value = winereg::FindValue(*key, c.name);
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->readable, c.readable);
    if (c.readable) {
        EXPECT_EQ(value->data, StringData(u"last"));
    }
}

// Many lines of "v" in turns of case, then "v"="last".
std::string ManyTimes(std::size_t lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += (i % 2 == 0 ? "\"v\"=\"" : "\"V\"=\"") + std::to_string(i) + "\"\n";
    return text + "\"v\"=\"last\"";
}

// UnreadableLastWins shows an unreadable line replaces an earlier readable one, while a line whose
// name cannot be read adds nothing. AccentedName and YWithDiaeresis show case is ignored beyond
// ASCII, \xff matching \x0178.
const RepeatCase kRepeatCases[] = {
    { "OtherCase", "\"V\"=\"first\"\n\"v\"=\"last\"", 1, true },
    { "OtherNamesBetween", "\"v\"=\"first\"\n\"w\"=\"x\"\n@=\"y\"\n\"V\"=\"last\"", 3, true },
    { "ManyTimes", ManyTimes(20000), 1, true },
    { "OtherTypesBefore", "\"v\"=dword:00000001\n\"v\"=hex:01\n\"v\"=\"last\"", 1, true },
    { "ReadableAfterUnreadable", "\"v\"=\"\\q\"\n\"V\"=\"last\"", 1, true },
    { "UnreadableLastWins", "\"v\"=\"first\"\n\"V\"=\"\\q\"", 1, false },
    { "UnreadableNameReplacesNothing", "\"v\"=\"last\"\n\"v\\q\"=\"x\"", 1, true },
    { "AccentedName", "\"\\xe9t\\xe9\"=\"first\"\n\"\\xc9T\\xc9\"=\"last\"", 1, true, u"\u00E9T\u00E9" },
    { "YWithDiaeresis", "\"\\x0178\"=\"first\"\n\"\\xff\"=\"last\"", 1, true, u"\u0178" },
};

INSTANTIATE_TEST_SUITE_P(WineRegFile, RepeatedName, testing::ValuesIn(kRepeatCases),
    [](const auto& row) { return std::string(row.param.label); });

// Unquoted @ names the default value, found by the empty name; quoted "@" is an ordinary value
// named @, and each keeps its own data.
TEST(WineRegFile, DefaultValueIsApartFromOneNamedAt)
{
    const auto key = winereg::ReadKey(InKey("@=\"default\"\n\"@\"=\"named\""), kPath);
    ASSERT_TRUE(key);
    const winereg::Value* byDefault = winereg::FindValue(*key, u"");
    const winereg::Value* named = winereg::FindValue(*key, u"@");
    ASSERT_TRUE(byDefault && named);
    EXPECT_EQ(byDefault->data, StringData(u"default"));
    EXPECT_EQ(named->data, StringData(u"named"));
}

// Section and value names match regardless of case, including accented letters, but only whole
// names: the prefix PathFileName finds nothing.
TEST(WineRegFile, NamesMatchWithoutRegardToCase)
{
    const std::string text = std::string(kHeader)
        + "[sOFTWARE\\\\tormivex\\\\PATH] 1\n\"PathFileNameBdd\"=\"x\"\n\"\\xe9T\\xe9\"=\"y\"\n";
    const auto key = winereg::ReadKey(text, kPath);
    ASSERT_TRUE(key);
    EXPECT_NE(winereg::FindValue(*key, u"PATHFILENAMEBDD"), nullptr);
    EXPECT_NE(winereg::FindValue(*key, u"\u00C9t\u00C9"), nullptr);
    EXPECT_EQ(winereg::FindValue(*key, u"PathFileName"), nullptr);
}

// A section for PathX does not count as Path, while the same text does hold the parent key.
TEST(WineRegFile, KeyIsFoundOnlyByItsWholePath)
{
    const std::string text = std::string(kHeader) + "[Software\\\\Tormivex\\\\PathX] 1\n\"v\"=\"x\"\n"
        + "[Software\\\\Tormivex] 1\n\"v\"=\"x\"\n";
    EXPECT_FALSE(winereg::ReadKey(text, kPath));
    EXPECT_TRUE(winereg::ReadKey(text, u"Software\\Tormivex"));
}

// The subkey section alone makes the parent exist, with no values.
TEST(WineRegFile, KeyWithOnlySubkeysExistsWithoutValues)
{
    // Wine leaves out the section of a key that has subkeys but no values.
    const std::string text = std::string(kHeader) + "[Software\\\\Tormivex\\\\Path\\\\Sub] 1\n\"v\"=\"x\"\n";
    const auto key = winereg::ReadKey(text, kPath);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->values.empty());
}

// Without the version 2 header line, including an empty text, ReadKey finds no key at all.
TEST(WineRegFile, TextWithoutTheHeaderIsNoRegistry)
{
    EXPECT_FALSE(winereg::ReadKey("[Software\\\\Tormivex\\\\Path] 1\n\"v\"=\"x\"\n", kPath));
    EXPECT_FALSE(winereg::ReadKey("WINE REGISTRY Version 1\n[Software\\\\Tormivex\\\\Path] 1\n", kPath));
    EXPECT_FALSE(winereg::ReadKey("", kPath));
}

// Only lines directly under a section for kPath count: values before any section, in other or sub
// keys, after a section line without its bracket, or swallowed by another key's continuation are
// ignored, as are comments, garbage and a line with an unreadable name. "other" stays as an
// unreadable value, so the key holds two.
TEST(WineRegFile, LinesOutsideTheKeyDoNotMatter)
{
    const std::string text = std::string(kHeader)
        + "\"v\"=\"before any key\"\n"
          "[Software\\\\Tormivex\\\\Path] 1\n"
          "#class=\"x\"\n"
          ";; comment\n"
          "garbage line\n"
          "\"bad\\q\"=\"unreadable name\"\n"
          "\"other\"=hex:0\n"
          "  \"v\"=\"ours\"\n"
          "[Software\\\\Other] 1\n"
          "\"w\"=hex:01,02,\\\n"
          "  [Software\\\\Tormivex\\\\Path] 1\n" // a broken continuation, not a section
          "\"v\"=\"after a continuation\"\n"
          "[Software\\\\Tormivex\\\\Path 1\n" // no closing bracket: its values belong to no key
          "\"v\"=\"broken section\"\n"
          "[Software\\\\Tormivex\\\\Path\\\\Sub] 1\n"
          "\"v\"=\"subkey\"\n";
    const auto key = winereg::ReadKey(text, kPath);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->values.size(), 2u); // "v" and "other"
    const winereg::Value* value = winereg::FindValue(*key, u"v");
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->readable);
    EXPECT_EQ(value->data, StringData(u"ours"));
    const winereg::Value* other = winereg::FindValue(*key, u"other");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->readable);
}

// Sections for one key merge across the file; "V" in the second replaces "v" from the first.
TEST(WineRegFile, RepeatedSectionsAndValuesKeepTheLast)
{
    const std::string text = std::string(kHeader) + "[Software\\\\Tormivex\\\\Path] 1\n\"v\"=\"first\"\n"
        + "[Software\\\\Other] 1\n[Software\\\\Tormivex\\\\Path] 2\n\"V\"=\"second\"\n";
    const auto key = winereg::ReadKey(text, kPath);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->values.size(), 1u);
    const winereg::Value* value = winereg::FindValue(*key, u"v");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->data, StringData(u"second"));
}

// Each cut is copied into a vector so no NUL follows its end; results of the cuts are not checked,
// only that reading them and converting their data completes, and the whole text must give five
// values: a, the default, b, c and d.
TEST(WineRegFile, EveryTruncationOfAFileIsReadSafely)
{
    const std::string text = InKey("\"a\"=\"x\\\\y\\\"\\x00e9\\101\\n\"\n@=str(2):\"%A%\"\n"
                                   "\"b\"=hex(1):43,00,\\\n  00,00\n\"c\"=dword:0000000a\n"
                                   "\"d\"=\"\xC3\xA9\"\n");
    for (std::size_t size = 0; size <= text.size(); ++size) {
        const std::vector<char> cut(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
        const auto key = winereg::ReadKey(std::string_view(cut.data(), cut.size()), kPath); // no terminator
        if (key) {
            for (const auto& value : key->values)
                (void)winereg::DataAsUtf16(value.data);
        }
    }
    const auto key = winereg::ReadKey(text, kPath);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->values.size(), 5u);
}

// Bytes pair little-endian and one terminating NUL unit is dropped: A,0,0,0,0,0 gives units A,0,0
// and then A,0; data without a NUL is kept whole, and an odd last byte is ignored.
TEST(WineRegFile, StringDataDropsOneTerminatingNul)
{
    using namespace std::string_literals;
    EXPECT_EQ(winereg::DataAsUtf16("A\0\0\0\0\0"s), u"A\0"s);
    EXPECT_EQ(winereg::DataAsUtf16("A\0B\0"s), u"AB");
    EXPECT_EQ(winereg::DataAsUtf16("A\0B"s), u"A"); // odd last byte
    EXPECT_EQ(winereg::DataAsUtf16(""), u"");
}

} // namespace
