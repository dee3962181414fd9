// Hexadecimal digits, as the RTF filter and the registry reader read them.
#pragma once

#include <array>
#include <cstddef>

namespace vrtq
{

namespace detail
{

constexpr std::array<signed char, 256> MakeHexDigitTable()
{
    std::array<signed char, 256> table {};
    for (auto& value : table)
        value = -1;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'A' + 10);
        table[static_cast<std::size_t>(c - 'A' + 'a')] = static_cast<signed char>(c - 'A' + 10);
    }
    return table;
}

// A table, since letters and digits alternate unpredictably in hex-coded text.
inline constexpr std::array<signed char, 256> kHexDigitTable = MakeHexDigitTable();

} // namespace detail

// Value of a byte as a hexadecimal digit (0-9, A-F, a-f), or -1 for any other byte.
constexpr int HexDigitValue(unsigned char c)
{
    return detail::kHexDigitTable[c];
}

} // namespace vrtq
