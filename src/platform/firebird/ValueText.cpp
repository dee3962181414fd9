/*
 * Formats column values as display text: scaled integers through decimal digit strings, floats
 * through std::to_chars in shortest form, dates through std::chrono calendar types, and times by
 * integer division.
 */
#include "ValueText.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace vrtq::fb
{

namespace
{

template <class T> std::string ShortestText(T value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // to_chars may pick exponent form, so 1e20 gives "1e+20", while 1.5 gives "1,5".
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

} // namespace

std::string ScaledText(std::int64_t value, int scale)
{
    // The magnitude as unsigned, so that the smallest int64 has one too.
    const std::uint64_t magnitude = value < 0 ? std::uint64_t { 0 } - static_cast<std::uint64_t>(value)
                                              : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (scale > 0) {
        digits.append(static_cast<std::size_t>(scale), '0');
    } else if (scale < 0) {
        const auto places = static_cast<std::size_t>(-scale);
        // Zeros pad the digits so one digit stays before the comma: -5 at scale -2 gives "005",
        // then "0,05", then "-0,05".
        if (digits.size() <= places)
            digits.insert(0, places + 1 - digits.size(), '0');
        digits.insert(digits.size() - places, 1, ',');
    }
    return value < 0 ? "-" + digits : digits;
}

std::string FloatText(double value)
{
    return ShortestText(value);
}

std::string FloatText(float value)
{
    return ShortestText(value);
}

std::string DateText(std::int32_t days)
{
    using namespace std::chrono;
    constexpr std::int64_t kDaysBefore1970 = 40587; // 1858-11-17 to 1970-01-01
    // Shifts the day count to the 1970 epoch of sys_days, so day 40587 gives 01/01/1970.
    const year_month_day date { sys_days { std::chrono::days { std::int64_t { days } - kDaysBefore1970 } } };
    char text[32];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(date.day()),
        static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
    return text;
}

std::string TimeText(std::uint32_t ticks)
{
    const std::uint32_t seconds = ticks / 10000;
    char text[32];
    // Ten thousand ticks to the second: 453000000 gives 45300 seconds, which is 12:35:00; hours
    // wrap past 24.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(seconds / 3600 % 24),
        static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    return text;
}

} // namespace vrtq::fb
