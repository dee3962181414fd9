// Readable form of byte strings in test failures: control bytes and bytes above
// 0x7E are shown as [CR], [LF], [TAB], [NUL] or [xHH].
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vrtq::test
{

inline std::string ShowBytes(std::string_view bytes)
{
    std::string shown;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x0D)
            shown += "[CR]";
        else if (c == 0x0A)
            shown += "[LF]";
        else if (c == 0x09)
            shown += "[TAB]";
        else if (c == 0x00)
            shown += "[NUL]";
        else if (c < 0x20 || c > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "[x%02X]", c);
            shown += hex;
        } else
            shown += ch;
    }
    return shown;
}

} // namespace vrtq::test
