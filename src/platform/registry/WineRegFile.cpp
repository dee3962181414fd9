/*
 * Parses the text of a Wine registry file into the values of one key. ReadKey checks the header
 * line, then walks the lines through LineReader: each bracketed section name is unescaped and
 * compared part by part, ignoring case, with the wanted path, and each quoted or @ value line is
 * decoded by ReadEscaped and ReadValueData into a type and data bytes, strings as NUL-terminated
 * UTF-16LE. Only values of the exactly matching section are kept, the last one per name, through
 * LastValueOfEachName. FindValue then looks a name up, and DataAsUtf16 turns string data back into
 * text.
 */
#include "platform/registry/WineRegFile.h"

#include "core/HexDigit.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_set>
#include <utility>

namespace vrtq::winereg
{
namespace
{

// The first line must equal this after trailing blanks are trimmed.
constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
// Type numbers written into Value::type; they match the registry's own numbers for string,
// expandable string, binary, doubleword and multi-string.
constexpr std::uint32_t kTypeString = 1;
constexpr std::uint32_t kTypeExpandString = 2;
constexpr std::uint32_t kTypeBinary = 3;
constexpr std::uint32_t kTypeDword = 4;
constexpr std::uint32_t kTypeMultiString = 7;

// The C escapes Wine writes for control characters, letter by letter.
constexpr std::string_view kEscapeLetters = "abefnrtv";
// Same order as kEscapeLetters: the letter at each index stands for the unit at that index, so 'n'
// at index 4 gives '\n'.
constexpr std::u16string_view kEscapedUnits = u"\a\b\x1B\f\n\r\t\v";

// Hands out the file's lines without their "\n" (or "\r\n").
class LineReader
{
public:
    explicit LineReader(std::string_view text)
        : text_(text)
    {
    }

    bool Next(std::string_view& line)
    {
        // A text ending in '\n' yields no empty line after it, while a last line without '\n' is
        // still returned.
        if (pos_ >= text_.size())
            return false;
        const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
        line = text_.substr(pos_, end - pos_);
        // Skips the '\n'; when no '\n' was found this puts pos_ past the end, which ends the
        // reading.
        pos_ = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Callers treat a negative result as "not a hex digit".
int HexDigit(char c)
{
    return HexDigitValue(static_cast<unsigned char>(c));
}

// Reads 1 to `maxDigits` hex digits at `pos`; false when there is none.
bool ReadHexNumber(std::string_view s, std::size_t& pos, int maxDigits, std::uint32_t& value)
{
    // With maxDigits 4, "1A,2" read from position 0 gives 0x1A and leaves pos at the comma; eight
    // digits at most cannot overflow the uint32.
    value = 0;
    int count = 0;
    while (count < maxDigits && pos < s.size() && HexDigit(s[pos]) >= 0) {
        value = value * 16 + static_cast<std::uint32_t>(HexDigit(s[pos]));
        ++pos;
        ++count;
    }
    return count > 0;
}

// A raw UTF-8 sequence at `pos` (Wine escapes what it writes, but reads UTF-8 too).
bool ReadUtf8(std::string_view s, std::size_t& pos, std::u16string& out)
{
    char32_t cp = 0;
    if (!utf8::DecodeOne(s, pos, cp))
        return false;
    utf8::AppendUtf16(out, cp);
    return true;
}

// Reads an escaped string from `pos` up to the unescaped `endChar`, and leaves `pos`
// after it. False on a bad escape, a NUL byte, bad UTF-8 or a missing `endChar`.
bool ReadEscaped(std::string_view s, std::size_t& pos, char endChar, std::u16string& out)
{
    while (pos < s.size()) {
        const char c = s[pos];
        if (c == endChar) {
            ++pos;
            return true;
        }
        if (c == '\0')
            return false;
        // A byte of 0x80 or above starts a UTF-8 sequence, decoded whole into one or two UTF-16
        // units; escapes are plain ASCII, so they are never inside one.
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (!ReadUtf8(s, pos, out))
                return false;
            continue;
        }
        ++pos;
        if (c != '\\') {
            out.push_back(static_cast<char16_t>(c));
            continue;
        }
        // A backslash that ends the string escapes nothing and fails.
        if (pos >= s.size())
            return false;
        const char e = s[pos++];
        switch (e) {
        case '\\':
        case '"':
        case '[':
        case ']':
            out.push_back(static_cast<char16_t>(e));
            break;
        // Up to four hex digits make one UTF-16 unit, so "\x263a" gives U+263A.
        case 'x': {
            std::uint32_t unit = 0;
            if (!ReadHexNumber(s, pos, 4, unit))
                return false;
            out.push_back(static_cast<char16_t>(unit));
            break;
        }
        default: {
            if (const std::size_t letter = kEscapeLetters.find(e); letter != std::string_view::npos) {
                out.push_back(kEscapedUnits[letter]);
                break;
            }
            // An octal escape has one to three digits: "\101" gives 'A', and "\777" (511) does not
            // fit a byte and fails.
            if (e < '0' || e > '7')
                return false;
            std::uint32_t unit = static_cast<std::uint32_t>(e - '0');
            for (int i = 0; i < 2 && pos < s.size() && s[pos] >= '0' && s[pos] <= '7'; ++i)
                unit = unit * 8 + static_cast<std::uint32_t>(s[pos++] - '0');
            if (unit > 0xFF)
                return false;
            out.push_back(static_cast<char16_t>(unit));
            break;
        }
        }
    }
    // The text ended before endChar.
    return false;
}

// Low byte first, so 'A' becomes the bytes 41 00.
void AppendUtf16Le(std::string& data, std::u16string_view text)
{
    for (const char16_t unit : text) {
        data.push_back(static_cast<char>(unit & 0xFF));
        data.push_back(static_cast<char>(unit >> 8));
    }
}

// Comma-separated byte pairs; a line ending in a backslash goes on in the next line.
bool ReadHexData(std::string_view s, LineReader& lines, std::string& data)
{
    // s begins as the text after the type prefix and is replaced by each continuation line, which
    // is why pos restarts at 0.
    std::size_t pos = 0;
    for (;;) {
        while (pos < s.size() && IsBlank(s[pos]))
            ++pos;
        if (pos >= s.size())
            return true;
        if (s[pos] == '\\') {
            // The backslash must be the last thing on its line apart from blanks, and a next line
            // must exist.
            if (!TrimLeft(s.substr(pos + 1)).empty() || !lines.Next(s))
                return false;
            pos = 0;
            continue;
        }
        // Each byte takes exactly two digits: a lone "a" or "g0" fails.
        if (s.size() - pos < 2 || HexDigit(s[pos]) < 0 || HexDigit(s[pos + 1]) < 0)
            return false;
        data.push_back(static_cast<char>(HexDigit(s[pos]) * 16 + HexDigit(s[pos + 1])));
        pos += 2;
        while (pos < s.size() && IsBlank(s[pos]))
            ++pos;
        // After a byte only a comma, a backslash or the line's end may follow, so "01 02" fails,
        // while a trailing comma or an empty "hex:" is accepted.
        if (pos < s.size() && s[pos] == ',')
            ++pos;
        else if (pos < s.size() && s[pos] != '\\')
            return false;
    }
}

bool ConsumePrefix(std::string_view& s, std::string_view prefix)
{
    if (s.substr(0, prefix.size()) != prefix)
        return false;
    s.remove_prefix(prefix.size());
    return true;
}

// Reads the type and data after a value's name ("=..."), into `value`.
bool ReadValueData(std::string_view rest, LineReader& lines, Value& value)
{
    // The '=' may have blanks on either side.
    rest = TrimLeft(rest);
    if (!ConsumePrefix(rest, "="))
        return false;
    rest = TrimLeft(rest);

    std::uint32_t stringType = 0;
    // A bare quote or "str:" is a plain string; "str(2):" and "str(7):" name the type in
    // parentheses.
    if (ConsumePrefix(rest, "\"") || ConsumePrefix(rest, "str:\""))
        stringType = kTypeString;
    else if (ConsumePrefix(rest, "str(2):\""))
        stringType = kTypeExpandString;
    else if (ConsumePrefix(rest, "str(7):\""))
        stringType = kTypeMultiString;
    if (stringType != 0) {
        value.type = stringType;
        std::u16string text;
        std::size_t pos = 0;
        // Only blanks may follow the closing quote.
        if (!ReadEscaped(rest, pos, '"', text) || !TrimLeft(rest.substr(pos)).empty())
            return false;
        // Stored the way the registry keeps strings, UTF-16LE with a terminating NUL, so "ab"
        // gives six bytes.
        text.push_back(u'\0');
        AppendUtf16Le(value.data, text);
        return true;
    }

    if (ConsumePrefix(rest, "dword:")) {
        value.type = kTypeDword;
        std::size_t pos = 0;
        std::uint32_t number = 0;
        if (!ReadHexNumber(rest, pos, 8, number) || !TrimLeft(rest.substr(pos)).empty())
            return false;
        // Little-endian: dword:00000102 gives the bytes 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            value.data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
        return true;
    }

    if (ConsumePrefix(rest, "hex:")) {
        value.type = kTypeBinary;
    } else if (ConsumePrefix(rest, "hex(")) {
        std::size_t pos = 0;
        // The type number is read in hex straight into value.type, so hex(2): gives an expandable
        // string with its data as bytes.
        if (!ReadHexNumber(rest, pos, 8, value.type))
            return false;
        rest.remove_prefix(pos);
        if (!ConsumePrefix(rest, "):"))
            return false;
    } else {
        // Any other form is unreadable; ReadKey records that in value.readable.
        return false;
    }
    return ReadHexData(rest, lines, value.data);
}

// Uppercases ASCII letters and the Latin-1 lowercase letters except the division sign 0xF7, plus
// four letters whose capitals lie elsewhere; 'é' (0xE9) becomes 'É' (0xC9). Names then compare
// without regard to case.
char16_t FoldCase(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    switch (c) {
    case 0xFF:
        return 0x178; // ÿ
    case 0x153:
        return 0x152; // œ
    case 0x161:
        return 0x160; // š
    case 0x17E:
        return 0x17D; // ž
    default:
        return c;
    }
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    // The four-iterator std::equal also requires equal lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

// Keeps the last value of each name, found through an index so the whole read stays
// linear: a file that repeats one line millions of times holds one value, not millions.
class LastValueOfEachName
{
public:
    // The index holds positions in values; its hash and equality read the names at those positions
    // through the pointer.
    explicit LastValueOfEachName(std::vector<Value>& values)
        : values_(values)
        , index_(0, FoldedNameHash { &values }, SameNameAt { &values })
    {
    }

    void Keep(Value value)
    {
        // Appended first so the index can hash the new value by its position.
        values_.push_back(std::move(value));
        const auto [kept, added] = index_.insert(values_.size() - 1);
        // The name is already indexed: the new value overwrites the earlier one in place and its
        // appended copy is removed. Only the last element is ever removed, so every indexed
        // position stays valid, and a name keeps its first place but its last data.
        if (!added) {
            values_[*kept] = std::move(values_.back());
            values_.pop_back();
        }
    }

private:
    // The index holds positions in `values`; these compare the names found there.
    struct FoldedNameHash {
        const std::vector<Value>* values;
        // Folded before hashing, so names that SameName calls equal land in the same bucket, as
        // unordered_set requires.
        std::size_t operator()(std::size_t at) const
        {
            std::u16string folded((*values)[at].name);
            std::transform(folded.begin(), folded.end(), folded.begin(), FoldCase);
            return std::hash<std::u16string> {}(folded);
        }
    };
    struct SameNameAt {
        const std::vector<Value>* values;
        bool operator()(std::size_t a, std::size_t b) const
        {
            return SameName((*values)[a].name, (*values)[b].name);
        }
    };

    std::vector<Value>& values_;
    std::unordered_set<std::size_t, FoldedNameHash, SameNameAt> index_;
};

// Empty parts are skipped, so "A\B" and "\A\\B\" both give A and B. Running to start == size lets
// the last part end at the string's end.
std::vector<std::u16string_view> SplitPath(std::u16string_view path)
{
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

enum class SectionMatch { None, Below, Exact };

// Exact when the section is the wanted key itself, Below when it is a subkey (wanted Software\X,
// section Software\X\Y), None otherwise.
SectionMatch MatchSection(std::u16string_view sectionPath, const std::vector<std::u16string_view>& wanted)
{
    const auto parts = SplitPath(sectionPath);
    if (parts.size() < wanted.size())
        return SectionMatch::None;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!SameName(parts[i], wanted[i]))
            return SectionMatch::None;
    }
    return parts.size() == wanted.size() ? SectionMatch::Exact : SectionMatch::Below;
}

} // namespace

std::optional<Key> ReadKey(std::string_view fileText, std::u16string_view path)
{
    LineReader lines(fileText);
    std::string_view line;
    if (!lines.Next(line) || TrimRight(line) != kHeader)
        return std::nullopt;

    const auto wanted = SplitPath(path);
    Key key;
    LastValueOfEachName lastValues(key.values);
    // Set by Exact and Below matches, so a key that appears only through its subkeys still opens,
    // with no values.
    bool found = false;
    bool inKey = false;
    while (lines.Next(line)) {
        line = TrimLeft(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            // "[key\\path] timestamp"; a section that cannot be read owns no values.
            std::u16string sectionPath;
            std::size_t pos = 1;
            // Reset before parsing, so a section header that cannot be read stops values from
            // being kept.
            inKey = false;
            if (ReadEscaped(line, pos, ']', sectionPath)) {
                const SectionMatch match = MatchSection(sectionPath, wanted);
                found = found || match != SectionMatch::None;
                inKey = match == SectionMatch::Exact;
            }
            continue;
        }
        // '@' marks the default value; its name stays empty.
        if (line.front() != '"' && line.front() != '@')
            continue; // comments, "#time=", "#class=" and the like

        // Values of every section are read, so hex data continued over lines is
        // never mistaken for lines of its own.
        Value value;
        // Skips the opening quote or the '@'.
        std::size_t pos = 1;
        if (line.front() == '"' && !ReadEscaped(line, pos, '"', value.name))
            continue; // a name that cannot be read names no value we look for
        // May consume continuation lines from lines, which is why this runs for values in every
        // section.
        value.readable = ReadValueData(line.substr(pos), lines, value);
        if (inKey) {
            // An unreadable value is kept by name with no data, so a lookup finds it and the Wine
            // reader reports it as unreadable; a later readable line of the same name replaces it.
            if (!value.readable)
                value.data.clear();
            lastValues.Keep(std::move(value));
        }
    }
    // No section at or below the wanted path: the key does not exist.
    if (!found)
        return std::nullopt;
    return key;
}

// A linear search ignoring case; each name is held once, so the first match is the only one.
const Value* FindValue(const Key& key, std::u16string_view name)
{
    const auto it = std::find_if(key.values.begin(), key.values.end(),
        [name](const Value& value) { return SameName(value.name, name); });
    return it == key.values.end() ? nullptr : &*it;
}

// Pairs bytes low byte first and ignores an odd last byte; one trailing NUL is dropped, so 61 00
// 00 00 gives "a".
std::u16string DataAsUtf16(std::string_view data)
{
    std::u16string text;
    text.reserve(data.size() / 2);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        text.push_back(static_cast<char16_t>(
            static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8)));
    }
    if (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

} // namespace vrtq::winereg
