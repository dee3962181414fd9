// Fuzzes StripRtfTags on arbitrary bytes and arguments. Input layout: byte 0 holds
// the flags (bit 0 SingleLine, bit 1 TrimStart), bytes 1-4 MaxLen (little-endian,
// any value), the rest is the text. Shorter inputs are all text with no cap.
#include "core/Error.h"
#include "export/rtf_filter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

// The scan one byte at a time, straight from its definition, with none of the
// bulk runs; the result of the product must be the same bytes.
std::string ReferenceStrip(std::string_view text, bool singleLine, int maxLen, bool& stoppedOnConvertError)
{
    vrtq::RtfFilterState s;
    s.SingleLine = singleLine;
    stoppedOnConvertError = false;
    try {
        for (const char ch : text) {
            s.SkipChar = false;
            s.CurrentChar = static_cast<unsigned char>(ch);
            const unsigned char c = s.CurrentChar;
            const bool escaped = s.PreviousChar == '\\';
            if (c == '\n' || c == '\r') {
                if (s.InControlWord) {
                    vrtq::ApplyControlWord(s);
                    s.InControlWord = false;
                    s.SkipChar = true;
                }
                if (s.GroupDepth > 0)
                    s.SkipChar = true;
            } else if (c == ' ') {
                if (s.InControlWord) {
                    vrtq::ApplyControlWord(s);
                    s.InControlWord = false;
                    s.SkipChar = true;
                }
            } else if (c == '\\') {
                if (escaped) {
                    s.InControlWord = false;
                } else {
                    if (s.InControlWord)
                        vrtq::ApplyControlWord(s);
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
                vrtq::ApplyControlWord(s);
            } else if (!s.SkipChar && s.GroupDepth <= 1) {
                s.PlainText.push_back(static_cast<char>(c));
            }
            s.PreviousChar = c;
        }
    } catch (const vrtq::ConvertError&) {
        stoppedOnConvertError = true;
        return s.PlainText;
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

    bool stopped = false;
    const std::string result = vrtq::detail::StripRtfTags(text, singleLine, trimStart, maxLen, stopped);

    if (vrtq::StripRtfTags(text, singleLine, trimStart, maxLen) != result)
        Fail("the public call differs from the detailed one");
    if (vrtq::StripRtfTags(text, singleLine, !trimStart, maxLen) != result)
        Fail("TrimStart changes the result");
    if (!stopped && !result.empty() && static_cast<unsigned char>(result.front()) <= 0x20)
        Fail("the result starts with a byte up to 0x20");
    if (!stopped && maxLen > 0 && result.size() > static_cast<std::size_t>(maxLen) + 3)
        Fail("the result is longer than MaxLen + 3");
    if (result.size() > text.size() + 3)
        Fail("the result is longer than the input");

    bool referenceStopped = false;
    const std::string reference = ReferenceStrip(text, singleLine, maxLen, referenceStopped);
    if (referenceStopped != stopped)
        Fail("the conversion error differs from the byte-by-byte scan");
    if (reference != result)
        Fail("the result differs from the byte-by-byte scan");
    return 0;
}
