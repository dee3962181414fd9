// Throughput of StripRtfTags on word-processor RTF and on plain text of 1, 10 and
// 100 KB, each next to a plain copy of the same bytes into a std::string.
#include "export/rtf_filter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace
{

// French sentences as a word processor stores them: accents hex-coded, some
// bold and italic runs switched on and off inline.
constexpr std::array<std::string_view, 6> RtfSentences = {
    "Le patient pr\\'e9sente une am\\'e9lioration nette de son \\'e9tat g\\'e9n\\'e9ral depuis la "
    "derni\\'e8re "
    "consultation. ",
    "\\b Traitement\\b0  : poursuivre le protocole d\\'e9fini le 12 mars, \\'e0 raison de deux prises par "
    "jour. ",
    "Les examens compl\\'e9mentaires ne montrent aucune anomalie significative ; le bilan sanguin est "
    "normal. ",
    "\\i Remarque\\i0  : la famille signale une fatigue passag\\'e8re en fin de journ\\'e9e, sans "
    "fi\\'e8vre. ",
    "Prochain rendez-vous pr\\'e9vu dans trois semaines, avec contr\\'f4le de la tension art\\'e9rielle. ",
    "Ordonnance renouvel\\'e9e pour une dur\\'e9e de trois mois.\\tab Voir le courrier joint. ",
};

// The same sentences as stored plain: Windows-1252 bytes, CR LF line ends.
constexpr std::array<std::string_view, 6> PlainSentences = {
    "Le patient pr\xE9sente une am\xE9lioration nette de son \xE9tat g\xE9n\xE9ral depuis la derni\xE8re "
    "consultation. ",
    "Traitement : poursuivre le protocole d\xE9"
    "fini le 12 mars, \xE0 raison de deux prises par jour. ",
    "Les examens compl\xE9mentaires ne montrent aucune anomalie significative ; le bilan sanguin est "
    "normal. ",
    "Remarque : la famille signale une fatigue passag\xE8re en fin de journ\xE9"
    "e, sans fi\xE8vre. ",
    "Prochain rendez-vous pr\xE9vu dans trois semaines, avec contr\xF4le de la tension art\xE9rielle. ",
    "Ordonnance renouvel\xE9"
    "e pour une dur\xE9"
    "e de trois mois.\tVoir le courrier joint. ",
};

// Builds a document of roughly `size` bytes: a fixed header, then paragraphs until the text plus 2
// reaches `size`, then a closing "}\r\n". The paragraph that crosses the limit is kept whole and
// three bytes follow it, so the result is always at least `size` + 1 bytes.
std::string MakeRtf(std::size_t size)
{
    std::string text
        = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1036"
          "{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Arial;}{\\f1\\froman\\fprq2\\fcharset0 Times New "
          "Roman;}}\r\n"
          "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
          "\\viewkind4\\uc1";
    // The counter runs across paragraphs and wraps with the modulo, so with three sentences per
    // paragraph, two paragraphs cycle through all six.
    std::size_t sentence = 0;
    while (text.size() + 2 < size) {
        // Each paragraph resets its formatting and font before its sentences and ends with \par,
        // so the filter meets these control words once per paragraph.
        text += "\\pard\\f0\\fs20 ";
        for (int i = 0; i < 3; ++i)
            text += RtfSentences[sentence++ % RtfSentences.size()];
        text += "\\par\r\n";
    }
    text += "}\r\n";
    return text;
}

// Appends lines of three sentences with CR LF until the text holds at least `size` bytes. The
// resize then only shortens it, so the input is exactly `size` bytes and may end in the middle of
// a sentence or a CR LF.
std::string MakePlain(std::size_t size)
{
    std::string text;
    std::size_t sentence = 0;
    while (text.size() < size) {
        for (int i = 0; i < 3; ++i)
            text += PlainSentences[sentence++ % PlainSentences.size()];
        text += "\r\n";
    }
    text.resize(size);
    return text;
}

// The input is built before the timed loop, so only the filter is measured. The arguments ask for
// multi-line output, a trimmed start and no length cap (-1, since only a positive maximum cuts).
void Strip(benchmark::State& state, const std::string& input)
{
    for (auto _ : state) {
        std::string result = vrtq::StripRtfTags(input, false, true, -1);
        // DoNotOptimize and ClobberMemory keep the compiler from dropping the result or the call
        // that made it.
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    }
    // Counts input bytes, not output bytes, so the rates of Strip and Copy refer to the same bytes
    // and compare directly.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}

// Baseline for Strip: the same input, the same loop and the same byte count, so the gap between
// the two is the filter's own cost.
void Copy(benchmark::State& state, const std::string& input)
{
    for (auto _ : state) {
        // One allocation and one memcpy, no zero fill.
        std::string result(input.data(), input.size());
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}

// The input is generated each time the library runs this function, outside the timed loop.
void BM_StripRtf(benchmark::State& state)
{
    Strip(state, MakeRtf(static_cast<std::size_t>(state.range(0))));
}

void BM_CopyRtf(benchmark::State& state)
{
    Copy(state, MakeRtf(static_cast<std::size_t>(state.range(0))));
}

void BM_StripPlain(benchmark::State& state)
{
    Strip(state, MakePlain(static_cast<std::size_t>(state.range(0))));
}

void BM_CopyPlain(benchmark::State& state)
{
    Copy(state, MakePlain(static_cast<std::size_t>(state.range(0))));
}

} // namespace

// 1 << 10, 10 << 10 and 100 << 10 are 1024, 10240 and 102400 bytes.
BENCHMARK(BM_StripRtf)->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10);
BENCHMARK(BM_CopyRtf)->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10);
BENCHMARK(BM_StripPlain)->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10);
BENCHMARK(BM_CopyPlain)->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10);

BENCHMARK_MAIN();
