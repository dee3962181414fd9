// UTF-8, the encoding of paths and of the system's messages on Linux.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vrtq::utf8
{

// Decodes the well-formed sequence at `pos` and moves `pos` past it; false, with `pos`
// unchanged, for a byte below 0x80 or a sequence that is not well-formed.
bool DecodeOne(std::string_view text, std::size_t& pos, char32_t& codePoint);

// Appends one code point to UTF-16 text, as a surrogate pair above U+FFFF.
void AppendUtf16(std::u16string& out, char32_t codePoint);

// A lone surrogate becomes U+FFFD.
std::string FromUtf16(std::u16string_view text);
// A byte that starts no well-formed sequence becomes U+FFFD.
std::u16string ToUtf16(std::string_view text);

} // namespace vrtq::utf8
