// Windows-1252, the code page of every text the exporter handles as bytes.
// The five bytes the code page leaves undefined map to the C1 controls of the
// same value, as Windows does, so every byte survives a round trip.
#pragma once

#include <string>
#include <string_view>

namespace vrtq::cp1252
{

char32_t ToUnicode(unsigned char byte);

// The byte for a code point, or '?' when Windows-1252 has none.
unsigned char FromUnicode(char32_t codePoint);

// UTF-16 to Windows-1252; surrogate pairs become one '?'.
std::string FromUtf16(std::u16string_view text);

std::u16string ToUtf16(std::string_view bytes);

// The same text in the system's encoding (UTF-8 on Linux, the ANSI code page on
// Windows), for a message that quotes a database text.
std::string ToNative(std::string_view bytes);

} // namespace vrtq::cp1252
