#include "export/rtf_filter.h"

#include "core/HexDigit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define VRTQ_RTF_SSE2 1
#endif

namespace vrtq
{

namespace
{

using namespace std::string_view_literals;

constexpr unsigned char Lf = 0x0A;
constexpr unsigned char Cr = 0x0D;
constexpr unsigned char Blank = 0x20;
constexpr unsigned char Apostrophe = 0x27;
constexpr unsigned char Backslash = 0x5C;
constexpr unsigned char OpenBrace = 0x7B;
constexpr unsigned char CloseBrace = 0x7D;

// The bytes that end a control word and let the paragraph, line and tab words act.
bool IsWordEndingByte(unsigned char c)
{
    return c == Cr || c == Lf || c == Blank || c == Backslash;
}

// A word that begins like a hex-coded character: "\'".
bool StartsHexCode(const std::string& word)
{
    return word.size() >= 2 && static_cast<unsigned char>(word[1]) == Apostrophe;
}

// The byte coded by the two bytes after "\'", or -1 when they are not a
// hexadecimal number. A NUL in second place ends the number after one digit, as
// the string-to-integer conversion reads up to a NUL.
int DecodeHexCode(unsigned char high, unsigned char low)
{
    const int highValue = HexDigitValue(high);
    if (highValue >= 0 && low == 0)
        return highValue;
    const int lowValue = HexDigitValue(low);
    if ((highValue | lowValue) < 0)
        return -1;
    return highValue * 16 + lowValue;
}

// The control-word action; the scan calls it inline, the public name wraps it.
inline void ActOnControlWord(RtfFilterState& state)
{
    const std::string& word = state.ControlWord;
    // Every word acted on is 4 or 5 bytes long.
    if (word.size() < 4 || word.size() > 5)
        return;
    if (IsWordEndingByte(state.CurrentChar)) {
        if (word == "\\par"sv || word == "\\line"sv || word == "\\pard"sv) {
            state.PlainText.append(state.SingleLine ? " "sv : "\r\n"sv);
            state.InControlWord = false;
            state.SkipChar = true;
        }
        if (word == "\\tab"sv) {
            state.PlainText.push_back('\t');
            state.InControlWord = false;
            state.SkipChar = true;
        }
    }
    if (word.size() == 4 && static_cast<unsigned char>(word[0]) == Backslash && StartsHexCode(word)) {
        // A malformed code adds nothing but still ends its word, so it loses only
        // itself and the scan goes on with the next byte as text.
        const int value
            = DecodeHexCode(static_cast<unsigned char>(word[2]), static_cast<unsigned char>(word[3]));
        if (value >= 0)
            state.PlainText.push_back(static_cast<char>(value));
        state.InControlWord = false;
        state.SkipChar = true;
    }
}

// The depth counter wraps like a 32-bit register instead of overflowing.
std::int32_t AddWrapping(std::int32_t value, std::uint32_t delta)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + delta);
}

// One step of the scan for one input byte; every byte the bulk runs below do not
// take goes through here.
void ScanByte(RtfFilterState& state, unsigned char c)
{
    state.SkipChar = false;
    state.CurrentChar = c;
    const bool escaped = state.PreviousChar == Backslash;
    switch (c) {
    case Lf:
    case Cr:
        if (state.InControlWord) {
            ActOnControlWord(state);
            state.InControlWord = false;
            state.SkipChar = true;
        }
        if (state.GroupDepth > 0)
            state.SkipChar = true;
        break;
    case Blank:
        if (state.InControlWord) {
            ActOnControlWord(state);
            state.InControlWord = false;
            state.SkipChar = true;
        }
        break;
    case Backslash:
        if (escaped) {
            state.InControlWord = false;
        } else {
            if (state.InControlWord)
                ActOnControlWord(state);
            state.ControlWord.clear();
            state.InControlWord = true;
        }
        break;
    case OpenBrace:
    case CloseBrace:
        if (escaped) {
            state.InControlWord = false;
        } else {
            state.GroupDepth = AddWrapping(state.GroupDepth, c == OpenBrace ? 1u : ~0u);
            state.SkipChar = true;
        }
        break;
    default:
        break;
    }
    if (state.InControlWord) {
        state.ControlWord.push_back(static_cast<char>(c));
        ActOnControlWord(state);
    } else if (!state.SkipChar && state.GroupDepth <= 1) {
        state.PlainText.push_back(static_cast<char>(c));
    }
    state.PreviousChar = c;
}

// What a run of bytes is, which decides the bytes that end it: text at a level
// where CR and LF are copied (depth 0 or below) or always dropped (above 1) stops
// only at backslashes and braces; text at level 1 also at CR and LF; a control
// word also at a blank.
enum class Run : unsigned char { Text = 1, TextAtLevelOne = 2, Word = 4 };

constexpr std::array<unsigned char, 256> MakeStopTable()
{
    std::array<unsigned char, 256> table {};
    constexpr unsigned char all = 1 | 2 | 4;
    table[Backslash] = all;
    table[OpenBrace] = all;
    table[CloseBrace] = all;
    table[Cr] = 2 | 4;
    table[Lf] = 2 | 4;
    table[Blank] = 4;
    return table;
}

constexpr std::array<unsigned char, 256> StopTable = MakeStopTable();

template <Run kind> bool IsStop(unsigned char c)
{
    return (StopTable[c] & static_cast<unsigned char>(kind)) != 0;
}

#if defined(VRTQ_RTF_SSE2)
template <Run kind> __m128i StopsSse2(const unsigned char* at)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Backslash))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(OpenBrace))),
            _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(CloseBrace)))));
    if constexpr (kind != Run::Text)
        m = _mm_or_si128(m,
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Cr))),
                _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Lf)))));
    if constexpr (kind == Run::Word)
        m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Blank))));
    return m;
}
#endif

// 32-byte scans for long stretches of plain text, where the CPU has them. Not on
// Windows, where GCC does not align the stack for 32-byte spills.
#if defined(VRTQ_RTF_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))               \
    && !defined(_WIN32)
#define VRTQ_RTF_AVX2 1

bool HasAvx2()
{
    return __builtin_cpu_supports("avx2") != 0;
}

template <Run kind>
__attribute__((target("avx2"), always_inline)) inline __m256i StopsAvx2(const unsigned char* at)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i m = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(Backslash))),
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(OpenBrace))),
            _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(CloseBrace)))));
    if constexpr (kind != Run::Text)
        m = _mm256_or_si256(m,
            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(Cr))),
                _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(Lf)))));
    if constexpr (kind == Run::Word)
        m = _mm256_or_si256(m, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(Blank))));
    return m;
}

// Skips whole 128-byte blocks without a stop byte; the caller finds the exact byte.
template <Run kind>
__attribute__((target("avx2"))) const unsigned char* SkipClearBlocksAvx2(
    const unsigned char* p, const unsigned char* end)
{
    while (end - p >= 128) {
        const __m256i any = _mm256_or_si256(_mm256_or_si256(StopsAvx2<kind>(p), StopsAvx2<kind>(p + 32)),
            _mm256_or_si256(StopsAvx2<kind>(p + 64), StopsAvx2<kind>(p + 96)));
        if (!_mm256_testz_si256(any, any))
            break;
        p += 128;
    }
    return p;
}
#else
bool HasAvx2()
{
    return false;
}
#endif

// The first byte from p on that ends a run of the given kind, or end. Runs in RTF
// are mostly short, so the first 64 bytes are tested one block at a time before
// the wide loops take over.
template <Run kind>
const unsigned char* FindRunEnd(const unsigned char* p, const unsigned char* end, [[maybe_unused]] bool avx2)
{
#if defined(VRTQ_RTF_SSE2)
    if (end - p >= 64) {
        for (int block = 0; block < 4; ++block, p += 16) {
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(StopsSse2<kind>(p)));
            if (mask != 0)
                return p + std::countr_zero(mask);
        }
#if defined(VRTQ_RTF_AVX2)
        if (avx2)
            p = SkipClearBlocksAvx2<kind>(p, end);
#endif
        while (end - p >= 64) {
            const __m128i any = _mm_or_si128(_mm_or_si128(StopsSse2<kind>(p), StopsSse2<kind>(p + 16)),
                _mm_or_si128(StopsSse2<kind>(p + 32), StopsSse2<kind>(p + 48)));
            if (_mm_movemask_epi8(any) != 0)
                break;
            p += 64;
        }
    }
    while (end - p >= 16) {
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(StopsSse2<kind>(p)));
        if (mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && !IsStop<kind>(*p))
        ++p;
    return p;
}

// Adds bytes that hold no stop to the control word, as their byte steps would.
// Forced inline: GCC otherwise outlines it, which costs about 7% on RTF.
[[gnu::always_inline]] inline const unsigned char* TakeWordBytes(
    RtfFilterState& state, const unsigned char* p, const unsigned char* runEnd)
{
    if (runEnd != p) {
        state.ControlWord.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(runEnd - p));
        state.PreviousChar = runEnd[-1];
    }
    return runEnd;
}

// Takes the bytes of the control word being collected up to the next byte that
// ScanByte must see. Only a hex-coded character acts inside such a run (at its
// fourth byte), so the run is cut there and that byte's growing call made.
const unsigned char* TakeWordRun(
    RtfFilterState& state, const unsigned char* p, const unsigned char* end, bool avx2)
{
    std::string& word = state.ControlWord;
    const bool hexCode = word.size() == 1 ? *p == Apostrophe : StartsHexCode(word);
    if (hexCode && word.size() < 4) {
        const std::size_t missing = 4 - word.size();
        const std::size_t available = std::min(missing, static_cast<std::size_t>(end - p));
        for (std::size_t i = 0; i < available; ++i) {
            if (IsStop<Run::Word>(p[i]))
                return TakeWordBytes(state, p, p + i);
        }
        if (available < missing)
            return TakeWordBytes(state, p, end);
        const unsigned char* fourth = p + missing - 1;
        TakeWordBytes(state, p, fourth + 1);
        state.SkipChar = false;
        state.CurrentChar = *fourth;
        ActOnControlWord(state);
        return fourth + 1;
    }
    return TakeWordBytes(state, p, FindRunEnd<Run::Word>(p, end, avx2));
}

// The whole scan. Runs of bytes whose step would only copy them, drop them or add
// them to the control word are taken in bulk; every other byte goes through
// ScanByte. PreviousChar ends each run as its last byte, as the byte steps leave it.
void Scan(RtfFilterState& state, std::string_view text, bool avx2)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        if (state.InControlWord) {
            p = TakeWordRun(state, p, end, avx2);
            if (!state.InControlWord)
                continue;
        } else {
            const unsigned char* runEnd = state.GroupDepth == 1
                ? FindRunEnd<Run::TextAtLevelOne>(p, end, avx2)
                : FindRunEnd<Run::Text>(p, end, avx2);
            if (runEnd != p) {
                if (state.GroupDepth <= 1)
                    state.PlainText.append(
                        reinterpret_cast<const char*>(p), static_cast<std::size_t>(runEnd - p));
                state.PreviousChar = runEnd[-1];
                p = runEnd;
            }
        }
        if (p < end)
            ScanByte(state, *p++);
    }
}

// Removes the trailing bytes below 0x20 and the leading bytes up to 0x20, then caps.
void Finish(std::string& text, int MaxLen)
{
    std::size_t last = text.size();
    while (last > 0 && static_cast<unsigned char>(text[last - 1]) < Blank)
        --last;
    text.resize(last);
    std::size_t first = 0;
    while (first < text.size() && static_cast<unsigned char>(text[first]) <= Blank)
        ++first;
    text.erase(0, first);
    if (MaxLen > 0 && text.size() > static_cast<std::size_t>(MaxLen)) {
        text.resize(static_cast<std::size_t>(MaxLen));
        text.append("...");
    }
}

} // namespace

void ApplyControlWord(RtfFilterState& state)
{
    ActOnControlWord(state);
}

std::string StripRtfTags(std::string_view RtfText, bool SingleLine, bool TrimStart, int MaxLen)
{
    // TrimStart removes what the unconditional left trim removes anyway.
    (void)TrimStart;
    RtfFilterState state;
    state.SingleLine = SingleLine;
    // The result is never longer than the input: every action replaces at least
    // four bytes of its word with at most two.
    state.PlainText.reserve(RtfText.size());
    Scan(state, RtfText, HasAvx2());
    Finish(state.PlainText, MaxLen);
    return std::move(state.PlainText);
}

} // namespace vrtq
