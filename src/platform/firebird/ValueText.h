// Column values as text, the way the host program shows them (French settings:
// ',' before decimals, day/month/year dates).
#pragma once

#include <cstdint>
#include <string>

namespace vrtq::fb
{

// A whole number with `scale` decimal places moved in (scale -2: 12345 -> "123,45").
std::string ScaledText(std::int64_t value, int scale);
// Shortest text that reads back as the same value.
std::string FloatText(double value);
std::string FloatText(float value);
// Days since 17 November 1858: "DD/MM/YYYY".
std::string DateText(std::int32_t days);
// Ten-thousandths of a second since midnight: "HH:MM:SS".
std::string TimeText(std::uint32_t ticks);

} // namespace vrtq::fb
