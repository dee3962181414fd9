// Fuzzes StripRtfTags on arbitrary bytes and arguments. Input layout: byte 0 holds
// the flags (bit 0 SingleLine, bit 1 TrimStart), bytes 1-4 MaxLen (little-endian,
// any value), the rest is the text. Shorter inputs are all text with no cap.
#include "export/rtf_filter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

int ReferenceHexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The control-word action straight from its definition, so the product's own
// action is checked too, not only its scan.
void ReferenceAction(vrtq::RtfFilterState& s)
{
    const std::string& word = s.ControlWord;
    const unsigned char c = s.CurrentChar;
    if (c == '\r' || c == '\n' || c == ' ' || c == '\\') {
        if (word == "\\par" || word == "\\line" || word == "\\pard") {
            s.PlainText += s.SingleLine ? " " : "\r\n";
            s.InControlWord = false;
            s.SkipChar = true;
        }
        if (word == "\\tab") {
            s.PlainText += '\t';
            s.InControlWord = false;
            s.SkipChar = true;
        }
    }
    if (word.size() == 4 && word[0] == '\\' && word[1] == '\'') {
        const auto third = static_cast<unsigned char>(word[2]);
        const auto fourth = static_cast<unsigned char>(word[3]);
        const int high = ReferenceHexDigit(third);
        const int low = ReferenceHexDigit(fourth);
        // A NUL in fourth place ends the number; a malformed code adds nothing.
        if (high >= 0 && fourth == 0)
            s.PlainText += static_cast<char>(high);
        else if (high >= 0 && low >= 0)
            s.PlainText += static_cast<char>(high * 16 + low);
        s.InControlWord = false;
        s.SkipChar = true;
    }
}

// The scan one byte at a time, straight from its definition, with none of the
// bulk runs; the result of the product must be the same bytes.
std::string ReferenceStrip(std::string_view text, bool singleLine, int maxLen)
{
    vrtq::RtfFilterState s;
    s.SingleLine = singleLine;
    for (const char ch : text) {
        s.SkipChar = false;
        s.CurrentChar = static_cast<unsigned char>(ch);
        const unsigned char c = s.CurrentChar;
        const bool escaped = s.PreviousChar == '\\';
        if (c == '\n' || c == '\r') {
            if (s.InControlWord) {
                ReferenceAction(s);
                s.InControlWord = false;
                s.SkipChar = true;
            }
            if (s.GroupDepth > 0)
                s.SkipChar = true;
        } else if (c == ' ') {
            if (s.InControlWord) {
                ReferenceAction(s);
                s.InControlWord = false;
                s.SkipChar = true;
            }
        } else if (c == '\\') {
            if (escaped) {
                s.InControlWord = false;
            } else {
                if (s.InControlWord)
                    ReferenceAction(s);
                s.ControlWord.clear();
                s.InControlWord = true;
            }
        } else if (c == '{' || c == '}') {
            if (escaped) {
                s.InControlWord = false;
            } else {
                s.GroupDepth += c == '{' ? 1 : -1;
                s.SkipChar = true;
            }
        }
        if (s.InControlWord) {
            s.ControlWord.push_back(static_cast<char>(c));
            ReferenceAction(s);
        } else if (!s.SkipChar && s.GroupDepth <= 1) {
            s.PlainText.push_back(static_cast<char>(c));
        }
        s.PreviousChar = c;
    }
    std::string& out = s.PlainText;
    while (!out.empty() && static_cast<unsigned char>(out.back()) < 0x20)
        out.pop_back();
    while (!out.empty() && static_cast<unsigned char>(out.front()) <= 0x20)
        out.erase(0, 1);
    if (maxLen > 0 && out.size() > static_cast<std::size_t>(maxLen))
        out = out.substr(0, static_cast<std::size_t>(maxLen)) + "...";
    return out;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "rtf filter invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bool singleLine = false;
    bool trimStart = true;
    int maxLen = -1;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (size >= 5) {
        singleLine = (data[0] & 1) != 0;
        trimStart = (data[0] & 2) != 0;
        const std::uint32_t raw = static_cast<std::uint32_t>(data[1])
            | static_cast<std::uint32_t>(data[2]) << 8 | static_cast<std::uint32_t>(data[3]) << 16
            | static_cast<std::uint32_t>(data[4]) << 24;
        maxLen = static_cast<int>(static_cast<std::int32_t>(raw));
        text.remove_prefix(5);
    }

    // Every input is scanned to its end: a malformed escape loses only itself.
    const std::string result = vrtq::StripRtfTags(text, singleLine, trimStart, maxLen);

    if (vrtq::StripRtfTags(text, singleLine, !trimStart, maxLen) != result)
        Fail("TrimStart changes the result");
    if (!result.empty() && static_cast<unsigned char>(result.front()) <= 0x20)
        Fail("the result starts with a byte up to 0x20");
    if (maxLen > 0 && result.size() > static_cast<std::size_t>(maxLen) + 3)
        Fail("the result is longer than MaxLen + 3");
    if (result.size() > text.size() + 3)
        Fail("the result is longer than the input");
    if (ReferenceStrip(text, singleLine, maxLen) != result)
        Fail("the result differs from the byte-by-byte scan");
    return 0;
}
