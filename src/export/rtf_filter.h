// RTF-to-plain-text filter for the history texts. Bytes in, bytes out:
// no character-set conversion anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrtq
{

// Working values of one run of StripRtfTags, shared with ApplyControlWord.
struct RtfFilterState {
    std::string PlainText;
    unsigned char CurrentChar = 0;
    unsigned char PreviousChar = 0;
    std::string ControlWord;
    bool InControlWord = false;
    std::int32_t GroupDepth = 0;
    bool SkipChar = false;
    bool SingleLine = false;
};

// Gives the control word being collected its plain-text meaning (line breaks,
// tab, hex-coded byte). Never throws: a hex-coded character whose two bytes are
// not a hexadecimal number adds nothing but ends its word like a valid one, so a
// malformed escape loses only itself, never the rest of the text.
void ApplyControlWord(RtfFilterState& state);

// Converts one text: scan, end trim, left trim, cap. Raises nothing of its own
// (only std::bad_alloc passes). TrimStart changes nothing, the left trim always
// runs. MaxLen <= 0 means no cap.
std::string StripRtfTags(std::string_view RtfText, bool SingleLine, bool TrimStart, int MaxLen);

} // namespace vrtq
