/*
 * Converts between UTF-8 and UTF-16. DecodeOne checks and decodes one multi-byte sequence, and
 * AppendUtf8 and AppendUtf16 encode a single code point. The two whole-text conversions put U+FFFD
 * in place of each unpaired surrogate or each byte that starts no well-formed sequence.
 */
#include "core/Utf8.h"

namespace vrtq::utf8
{
namespace
{

constexpr char32_t kReplacement = 0xFFFD;

// Picks 1 to 4 bytes by range. For example, 0xE9 becomes 0xC0|3 and then 0x80|0x29, which gives C3
// A9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

bool DecodeOne(std::string_view text, std::size_t& pos, char32_t& codePoint)
{
    if (pos >= text.size())
        return false;
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // Excluding leads 0xC0, 0xC1 and 0xF5 and above rejects overlong pairs and values past
    // U+10FFFF early. Continuation bytes (0x80 to 0xBF) and ASCII fail as leads.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    // Checks the length before reading any continuation byte, so a sequence cut off at the end of
    // the text fails. `pos` changes only on success.
    if (text.size() - pos < length)
        return false;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds 6 bits. E2 82 AC: 2, then 0x82, then 0x20AC, which is at
        // least 0x800 and so accepted.
        cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not well-formed.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    codePoint = cp;
    pos += length;
    return true;
}

void AppendUtf16(std::u16string& out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        // Example: U+1F600 minus 0x10000 is 0xF600. The high 10 bits, 0x3D, give D83D and the low
        // 10 bits, 0x200, give DE00.
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

std::string FromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(
                out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        char32_t cp = 0;
        // ASCII is handled here because DecodeOne rejects any byte below 0x80.
        if (byte < 0x80) {
            out.push_back(byte);
            ++pos;
        } else if (DecodeOne(text, pos, cp)) {
            AppendUtf16(out, cp);
        } else {
            out.push_back(static_cast<char16_t>(kReplacement));
            // Skips only the bad byte, so the next byte is tried as a new start. E2 82 followed by
            // 'A' gives two U+FFFD and then 'A'.
            ++pos;
        }
    }
    return out;
}

} // namespace vrtq::utf8
