/*
 * Converts between Windows-1252 bytes and Unicode. Bytes 0x80 to 0x9F go through a 32-entry table,
 * and every other byte keeps its value. The reverse conversion searches that table, and the UTF-16
 * functions apply both directions one unit at a time.
 */
#include "core/Cp1252.h"

#include "core/Utf8.h"

#include <array>

namespace vrtq::cp1252
{
namespace
{

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

} // namespace

char32_t ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

unsigned char FromUnicode(char32_t codePoint)
{
    // These ranges map to themselves. Any other code point is searched linearly in the 32 table
    // entries, and one that is absent gives '?'.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<unsigned char>(codePoint);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == codePoint)
            return static_cast<unsigned char>(0x80 + i);
    }
    return '?';
}

std::string FromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A valid pair stands for one code point above U+FFFF, so it gives a single '?'. A lone
        // surrogate is not in the table, so FromUnicode also returns '?' for it.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            ++i; // outside the code page either way
            out.push_back('?');
            continue;
        }
        out.push_back(static_cast<char>(FromUnicode(unit)));
    }
    return out;
}

std::u16string ToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        out.push_back(static_cast<char16_t>(ToUnicode(static_cast<unsigned char>(c))));
    return out;
}

std::string ToNative(std::string_view bytes)
{
#ifdef _WIN32
    // On Windows the bytes are returned unchanged. Elsewhere they are widened to UTF-16 and then
    // encoded as UTF-8.
    return std::string(bytes);
#else
    return utf8::FromUtf16(ToUtf16(bytes));
#endif
}

} // namespace vrtq::cp1252
