// vrtq-make-demo DIR: makes DIR/demo.fdb, a small host database with French dossiers,
// several source dictionaries, RTF texts as a word processor saves them and two images,
// and DIR/prefix/user.reg whose "PathFileNameBdd" names that file. Silent on success.
#include "FixtureDb.h"
#include "RtfContent.h"
#include "UserRegFile.h"

#include "core/Cp1252.h"
#include "platform/process/Process.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace
{

using vrtq::fixtures::DossierRow;
using vrtq::fixtures::HistoryRow;

// Converts UTF-16 text to Windows-1252 bytes through the core codec. The dictionary, date, title
// and name columns and the plain text go through it, so the database holds single-byte text.
std::string Ansi(std::u16string_view text)
{
    return vrtq::cp1252::FromUtf16(text);
}

// A one-font WordPad document of a text written here in UTF-16.
std::string WordPadRtf(std::u16string_view body)
{
    // The body is converted to Windows-1252 first, so the RTF wrapper receives single-byte text
    // rather than UTF-16.
    return vrtq::fixtures::WordPadRtf(Ansi(body));
}

// Appends the low `bytes` bytes of value, least significant first: 54 with bytes 4 gives 36 00 00
// 00. With bytes 3, a colour 0xC8A040 becomes 40 A0 C8, the blue-green-red order BMP pixels use,
// so colours can be written as 0xRRGGBB.
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A small 24-bit BMP: two colours in diagonal stripes.
std::string StripedBitmap(int width, int height, std::uint32_t first, std::uint32_t second)
{
    // BMP rows are padded to a multiple of four bytes: width 5 gives 15 bytes, rounded to 16;
    // widths 16 and 8 give 48 and 24, which need no padding.
    const int rowSize = (width * 3 + 3) / 4 * 4;
    const auto pixelBytes = static_cast<std::uint32_t>(rowSize * height);
    std::string bmp = "BM";
    // The file size is the 14-byte file header plus the 40-byte info header plus the pixels: a
    // 16×16 image has 48×16 = 768 pixel bytes, so 822 in all.
    PutLittleEndian(bmp, 54 + pixelBytes, 4);
    PutLittleEndian(bmp, 0, 4);
    // The pixel data starts right after the two headers, at byte 54.
    PutLittleEndian(bmp, 54, 4);
    PutLittleEndian(bmp, 40, 4);
    PutLittleEndian(bmp, static_cast<std::uint32_t>(width), 4);
    // A positive height means the rows are stored bottom-up.
    PutLittleEndian(bmp, static_cast<std::uint32_t>(height), 4);
    // One colour plane, 24 bits per pixel, and compression 0, that is uncompressed.
    PutLittleEndian(bmp, 1, 2);
    PutLittleEndian(bmp, 24, 2);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, pixelBytes, 4);
    // 2835 pixels per metre, about 72 dpi, horizontally and vertically.
    PutLittleEndian(bmp, 2835, 4);
    PutLittleEndian(bmp, 2835, 4);
    // No palette: the colour count and important-colour count are both zero.
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, 0, 4);
    // The colour flips every four steps along x+y, giving diagonal stripes four pixels wide: (0,0)
    // and (3,0) take first, (4,0) and (2,2) take second.
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            PutLittleEndian(row, ((x + y) / 4) % 2 == 0 ? first : second, 3);
        row.resize(static_cast<std::size_t>(rowSize), '\0');
        bmp += row;
    }
    return bmp;
}

// Dictionary, date text and title are converted here. The text and start timestamp are stored as
// given, so the caller passes already-encoded RTF or plain text and a "YYYY-MM-DD hh:mm:ss"
// string.
HistoryRow Row(std::int32_t dossier, std::u16string_view dictionary, std::u16string_view dateText,
    std::int32_t category, std::u16string_view title, std::string text, std::string start)
{
    HistoryRow row;
    row.hi_dossier = dossier;
    row.hi_dicorigine = Ansi(dictionary);
    row.hi_date_texte = Ansi(dateText);
    row.hi_cat = category;
    row.hi_titre = Ansi(title);
    row.hi_texte = std::move(text);
    row.hi_date_debut = std::move(start);
    return row;
}

// The ids are not contiguous. History rows refer to these dossiers through hi_dossier.
std::vector<DossierRow> DemoDossiers()
{
    return {
        { 1, Ansi(u"Château de Versailles") },
        { 2, Ansi(u"Cathédrale Notre-Dame de Chartres") },
        { 5, Ansi(u"Forêt de Brocéliande") },
        { 7, Ansi(u"Île de Ré") },
        { 12, Ansi(u"Côte d'Émeraude") },
        { 123, Ansi(u"Mont-Saint-Michel") },
    };
}

// The first four rows use dossier 0, which has no entry in DemoDossiers. Each other row uses one
// of its ids.
std::vector<HistoryRow> DemoHistory()
{
    const std::u16string larousse = u"Larousse";
    const std::u16string robert = u"Petit Robert";
    const std::u16string histoire = u"Dictionnaire d'histoire de France";
    const std::u16string memoires = u"Mémoires régionales";

    std::vector<HistoryRow> rows;
    rows.push_back(Row(0, larousse, u"an 987", 1, u"Avènement d'Hugues Capet",
        WordPadRtf(u"Hugues Capet est élu roi des Francs à Senlis.\nDébut de la dynastie capétienne."),
        "0987-07-03 00:00:00"));
    rows.push_back(Row(0, histoire, u"1515", 2, u"Bataille de Marignan",
        WordPadRtf(
            u"François Ier remporte la victoire de Marignan.\n\tLe roi est fait chevalier sur le champ de "
            u"bataille."),
        "1515-09-13 00:00:00"));
    rows.push_back(Row(0, robert, u"14 juillet 1789", 1, u"Prise de la Bastille",
        WordPadRtf(
            u"Le peuple de Paris s'empare de la Bastille.\nL'événement marque le début de la Révolution."),
        "1789-07-14 10:30:00"));
    // This row's text is plain Windows-1252 with no RTF markup, unlike the others.
    rows.push_back(Row(0, larousse, u"1804", 3, u"Code civil",
        Ansi(u"Texte sans mise en forme : promulgation du Code civil des Français."), "1804-03-21 00:00:00"));

    rows.push_back(Row(1, histoire, u"1661", 1, u"Début des travaux",
        WordPadRtf(
            u"Louis XIV fait agrandir le pavillon de chasse de son père.\nLe Vau, Le Nôtre et Le Brun y "
            u"travaillent."),
        "1661-01-01 00:00:00"));
    rows.push_back(Row(1, histoire, u"6 mai 1682", 1, u"Installation de la cour",
        WordPadRtf(u"La cour et le gouvernement s'installent à Versailles."), "1682-05-06 00:00:00"));
    // The image goes on the row just pushed. Only this row and the Chartres nave row carry an
    // image.
    rows.back().hi_image = StripedBitmap(16, 16, 0xC8A040, 0x2050A0);
    rows.push_back(Row(1, memoires, u"1789", 2, u"Départ du roi",
        WordPadRtf(u"Le 6 octobre 1789, la famille royale quitte Versailles pour Paris."),
        "1789-10-06 00:00:00"));

    rows.push_back(Row(2, robert, u"1194", 1, u"Incendie",
        WordPadRtf(u"Un incendie détruit la cathédrale romane."), "1194-06-10 00:00:00"));
    rows.push_back(Row(2, robert, u"1220", 1, u"Achèvement de la nef",
        WordPadRtf(u"La nef gothique est achevée ; les vitraux bleus font sa renommée."),
        "1220-01-01 00:00:00"));
    rows.back().hi_image = StripedBitmap(8, 8, 0x1030C0, 0xE0E0F0);

    rows.push_back(Row(5, memoires, u"XIIe siècle", 4, u"La fontaine de Barenton",
        WordPadRtf(u"Chrétien de Troyes situe en Brocéliande la fontaine merveilleuse."),
        "1160-01-01 00:00:00"));

    rows.push_back(Row(7, larousse, u"1627", 2, u"Siège de Saint-Martin",
        WordPadRtf(u"Les troupes de Buckingham assiègent la citadelle de Saint-Martin-de-Ré."),
        "1627-07-12 00:00:00"));

    rows.push_back(Row(12, memoires, u"1894", 3, u"Naissance d'un nom",
        WordPadRtf(u"L'appellation « Côte d'Émeraude » est proposée par Eugène Herpin."),
        "1894-01-01 00:00:00"));

    rows.push_back(Row(123, larousse, u"708", 1, u"Fondation du sanctuaire",
        WordPadRtf(
            u"L'évêque Aubert d'Avranches fait élever un sanctuaire à saint Michel sur le mont Tombe."),
        "0708-10-16 00:00:00"));
    return rows;
}

void MakeDemo(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    // An absolute, normalised path, so the name written to the registry does not depend on the
    // working directory.
    const std::string database = (std::filesystem::absolute(dir) / "demo.fdb").lexically_normal().string();

    // The history rows are added after the dossiers they refer to. The database is closed before
    // the registry file is written.
    auto db = vrtq::fixtures::FixtureDb::Create(database);
    db.AddDossiers(DemoDossiers());
    db.AddHistory(DemoHistory());
    db.Close();

    // The registry holds the path as Wine writes it: what is not ASCII as UTF-16 escapes.
    vrtq::fixtures::WriteUserReg((dir / "prefix").string(), vrtq::fixtures::DatabasePathBody(database));
}

} // namespace

int main(int argc, char** argv)
{
    // The engine turns the UTF-8 database name into the file system's bytes through the
    // character type, as in the program: the demo may live in an accented folder.
    vrtq::UseUtf8CharacterType();
    // Exit codes: 2 for wrong usage, 1 for a failure while making the demo, 0 on success.
    if (argc != 2) {
        std::cerr << "usage: vrtq-make-demo DIR\n";
        return 2;
    }
    try {
        // Errors from the file system or from writing the fixtures arrive here as exceptions and
        // are reported with the tool's name.
        MakeDemo(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << "vrtq-make-demo: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
