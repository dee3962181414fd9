/*
 * Builds the export benchmark's fixture rows. Each row comes from its own SplitMix64 generator
 * seeded with kSeed plus the row index, so any row can be rebuilt alone and in any order. MakeRow
 * draws the row's dossier, optional fields, title, RTF text, image and start time from that one
 * stream. The image bytes come from a second generator seeded from the first, so imageScale
 * changes only the image length and every later draw stays the same. BuildFixture writes the
 * dossiers and kTotalRows rows of MakeRow into a new fixture database.
 */
#include "HistoryContent.h"

#include "RtfContent.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace vrtq::bench
{
namespace
{

using fixtures::AppendRtfText;
using fixtures::HistoryRow;

constexpr std::uint64_t kSeed = 0x5EED'2024'0A11'CAFEULL;

// SplitMix64: fixed output for a fixed seed on every platform and library.
class Random
{
public:
    explicit Random(std::uint64_t seed)
        : state_(seed)
    {
    }

    std::uint64_t Next()
    {
        // The state advances by a fixed step on each call and the output is a mix of it, so a
        // given seed always yields the same sequence.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // In [low, high]; the modulo bias is of no account for fixture shapes.
    std::size_t Between(std::size_t low, std::size_t high) { return low + Next() % (high - low + 1); }
    // True about once in n calls; n must not be zero.
    bool OneIn(std::uint64_t n) { return Next() % n == 0; }
    template <std::size_t N> std::string_view Pick(const std::array<std::string_view, N>& items)
    {
        return items[Next() % N];
    }

    // Fills the string eight bytes at a time, one Next per word; the tail takes the first size % 8
    // bytes of one more word. For size 13 that is one full word and then 5 bytes. When size is a
    // multiple of 8, the last draw copies nothing.
    std::string Bytes(std::size_t size)
    {
        std::string bytes(size, '\0');
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            const std::uint64_t word = Next();
            std::memcpy(bytes.data() + at, &word, 8);
        }
        const std::uint64_t word = Next();
        std::memcpy(bytes.data() + at, &word, size - at);
        return bytes;
    }

private:
    std::uint64_t state_;
};

// ---- Windows-1252 French as the host program stores it

// Accented letters as octal escapes (\351 is the byte E9, an e acute): unlike \x, an
// octal escape stops after three digits, so a letter can follow it in the literal.
constexpr std::array<std::string_view, 36> kWords
    = { "roi", "r\351gne", "bataille", "trait\351", "\351v\351nement", "arm\351e", "pr\351fet",
          "soci\351t\351", "ch\342teau", "fran\347aise", "si\350cle", "g\351n\351ral", "assembl\351e", "paix",
          "guerre", "r\351publique", "empire", "fut", "sign\351", "apr\350s", "o\371", "peuple", "nationale",
          "c\351l\350bre", "d\351cret", "\351glise", "ville", "for\352t", "na\357ve", "ma\356tre", "c\364te",
          "d\351faite", "victoire", "ann\351e", "ao\373t", "\234uvre" };

// Half of the words of French prose are short function words, mostly unaccented.
constexpr std::array<std::string_view, 30> kFunctionWords = { "de", "la", "le", "et", "les", "des", "en",
    "du", "un", "une", "\340", "par", "pour", "dans", "qui", "que", "sur", "au", "il", "elle", "se", "son",
    "sa", "ses", "est", "plus", "avec", "ne", "pas", "ce" };

constexpr std::array<std::string_view, 6> kDictionaries = { "Larousse", "Le Petit Robert",
    "Encyclop\346dia Universalis", "M\351moires de guerre", "L'Histoire", "Quid" };

constexpr std::array<std::string_view, 12> kMonths = { "janvier", "f\351vrier", "mars", "avril", "mai",
    "juin", "juillet", "ao\373t", "septembre", "octobre", "novembre", "d\351cembre" };

std::string Capitalised(std::string_view word)
{
    std::string text(word);
    // Cast to unsigned so that accented bytes compare as 0x80 to 0xFF rather than as negatives;
    // for example, 0xE9 becomes 0xC9. Bytes below 0xE0 other than a to z, such as 0x9C, are left
    // as they are.
    const auto first = static_cast<unsigned char>(text[0]);
    if (first >= 'a' && first <= 'z')
        text[0] = static_cast<char>(first - 'a' + 'A');
    else if (first >= 0xE0 && first != 0xF7)
        text[0] = static_cast<char>(first - 0x20); // Windows-1252 keeps Latin-1's case layout
    return text;
}

// About one word in twenty set in bold, italics or colour; a sentence's first word capitalised.
void AppendWord(std::string& rtf, Random& rng, std::string_view word, bool first)
{
    // Cases 0 to 2 out of 64 give about one word in 21 formatted; a formatted word is never
    // capitalised, even at the start of a sentence.
    switch (rng.Next() % 64) {
    case 0:
        rtf += "\\b ";
        AppendRtfText(rtf, word);
        rtf += "\\b0";
        break;
    case 1:
        rtf += "\\i ";
        AppendRtfText(rtf, word);
        rtf += "\\i0";
        break;
    case 2:
        rtf += "{\\cf1 ";
        AppendRtfText(rtf, word);
        rtf += "}";
        break;
    default:
        AppendRtfText(rtf, first ? Capitalised(word) : std::string(word));
    }
}

void AppendSentence(std::string& rtf, Random& rng)
{
    // Six to eighteen words, with a space between them and ". " after the last.
    const std::size_t words = rng.Between(6, 18);
    for (std::size_t w = 0; w < words; ++w) {
        const std::string_view word = rng.OneIn(2) ? rng.Pick(kFunctionWords) : rng.Pick(kWords);
        AppendWord(rtf, rng, word, w == 0);
        rtf += w + 1 < words ? " " : ". ";
    }
}

// Word-processor RTF of about `size` bytes: font and colour tables, paragraphs, bold,
// italic and coloured runs, tabs, accents as \'xx.
std::string RtfText(Random& rng, std::size_t size)
{
    std::string rtf = fixtures::WordPadRtfStart(fixtures::RtfTables::FontsAndColours);
    // Whole paragraphs of two to five sentences are appended, so the text can run past `size`; it
    // stops once it is within 12 bytes of it.
    while (rtf.size() + 12 < size) {
        const std::size_t sentences = rng.Between(2, 5);
        for (std::size_t s = 0; s < sentences; ++s) {
            AppendSentence(rtf, rng);
            if (rng.OneIn(12))
                AppendRtfText(rtf, "\t");
        }
        AppendRtfText(rtf, "\n");
        if (rng.OneIn(4))
            rtf += "\\pard\\f1\\fs24 "; // the next paragraph in the second font
    }
    fixtures::EndWordPadRtf(rtf);
    return rtf;
}

std::string Title(Random& rng)
{
    // Titles have three to thirteen words, only the first capitalised.
    std::string title = Capitalised(rng.Pick(kWords));
    const std::size_t words = rng.Between(2, 12);
    for (std::size_t w = 0; w < words; ++w) {
        title += ' ';
        title += rng.Pick(kWords);
    }
    return title;
}

std::string DateText(Random& rng, int year)
{
    // The longest form, such as "septembre 2020", fits easily in 40 bytes.
    char text[40];
    // Four forms, for example "07/03/1789", "mars 1789", "vers 1789" or "1789"; the day stops at
    // 28.
    switch (rng.Next() % 4) {
    case 0:
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(rng.Between(1, 28)),
            static_cast<int>(rng.Between(1, 12)), year);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%s %d", std::string(rng.Pick(kMonths)).c_str(), year);
        break;
    case 2:
        std::snprintf(text, sizeof text, "vers %d", year);
        break;
    default:
        std::snprintf(text, sizeof text, "%d", year);
    }
    return text;
}

} // namespace

HistoryRow MakeRow(std::size_t index, bool imageScale)
{
    // The seed depends only on the index, so row 20159 can be built without building the rows
    // before it.
    Random rng(kSeed + index);
    HistoryRow row;
    static constexpr std::array<std::int32_t, 3> kOthers = { 5, 7, 123 };
    // Index 63 goes to dossier 5, index 189 to 7, index 315 to 123. Of the 20160 rows, 160
    // (indices 63 + 126k) belong to another dossier, which leaves exactly kDossierRows in
    // kDossier.
    row.hi_dossier = index % kOtherEvery == kOtherEvery / 2 ? kOthers[index / kOtherEvery % 3] : kDossier;
    // About one row in 50 leaves the dictionary unset; the date text (one in 30) and category (one
    // in 50) follow the same pattern.
    if (!rng.OneIn(50))
        row.hi_dicorigine = std::string(rng.Pick(kDictionaries));
    // Drawn before DateText is chosen, so the date text and the start timestamp share the year
    // even when the date text is left unset.
    const int year = static_cast<int>(rng.Between(1500, 2020));
    if (!rng.OneIn(30))
        row.hi_date_texte = DateText(rng, year);
    if (!rng.OneIn(50))
        row.hi_cat = static_cast<std::int32_t>(rng.Between(1, 20));
    row.hi_titre = Title(rng);
    row.hi_texte = RtfText(rng, rng.Between(1024, 8192));
    // About two rows in three carry an image.
    const bool hasImage = !rng.OneIn(3);
    // Both draws and the child seed are taken whether or not there is an image, so the draws after
    // them are the same in both variants. For example, imageSize 10000 with factor 6 gives 60000
    // bytes when scaled.
    const std::size_t imageSize = rng.Between(1024, 65536);
    const std::size_t factor = rng.Between(4, 8);
    Random imageRng(rng.Next());
    if (hasImage)
        row.hi_image = imageRng.Bytes(imageScale ? imageSize * factor : imageSize);
    char start[32];
    // "YYYY-MM-DD hh:mm:ss", for example "1789-07-14 09:05:30"; the day stops at 28, so every
    // month is valid.
    std::snprintf(start, sizeof start, "%04d-%02d-%02d %02d:%02d:%02d", year,
        static_cast<int>(rng.Between(1, 12)), static_cast<int>(rng.Between(1, 28)),
        static_cast<int>(rng.Between(0, 23)), static_cast<int>(rng.Between(0, 59)),
        static_cast<int>(rng.Between(0, 59)));
    row.hi_date_debut = start;
    return row;
}

void BuildFixture(const std::string& path, bool imageScale)
{
    auto db = fixtures::FixtureDb::Create(path);
    // The numbers match kOthers and kDossier, so every row's dossier exists.
    db.AddDossiers(
        { { 5, "Essai" }, { 7, "Bourgogne" }, { kDossier, "Histoire de France" }, { 123, "Divers" } });
    db.AddHistory(kTotalRows, [imageScale](std::size_t index) { return MakeRow(index, imageScale); });
    db.Close();
}

} // namespace vrtq::bench
