// The record format and the writer, on in-memory queries and streams.
#include "FakeDataSet.h"

#include "core/Error.h"
#include "export/export_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <sys/mman.h>

using namespace vrtq;
using namespace vrtq::test;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

namespace
{

// A small row of every kind of field, with and without a three-byte image: 32 and 35 bytes.
const FakeRow Example { .dicOrigine = "AB", .dateTexte = "2009", .cat = 3, .titre = "T", .texte = "x" };
// The layout, traced from these bytes: each text is a four-byte little-endian length and then its
// bytes, Cat is four little-endian bytes, and the image is its size and then its bytes.
const std::string ExampleBytes = FromHex("02 00 00 00 41 42  04 00 00 00 32 30 30 39  03 00 00 00"
                                         "  01 00 00 00 54  01 00 00 00 78  00 00 00 00");
FakeRow ExampleWithImage()
{
    FakeRow row = Example;
    row.image = FromHex("89 50 4E");
    return row;
}
const std::string ExampleWithImageBytes = FromHex("02 00 00 00 41 42  04 00 00 00 32 30 30 39  03 00 00 00"
                                                  "  01 00 00 00 54  01 00 00 00 78  03 00 00 00 89 50 4E");

// Everything of that record but ImageSize and Image.
const std::string ExampleHead = ExampleBytes.substr(0, 28);

// A small RTF document with \'xx escapes and \par marks. The records below hold only its filtered
// text.
const std::string RtfDocument = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Sans;}}\r\n"
                                "\\pard\\f0\\fs20 Un caf\\'e9 cr\\'e8me\\par\r\nFin du texte\\par\r\n}\r\n";

// Builds one row's record on its own from a fresh query, to put together the expected bytes of
// several rows.
std::string RecordOf(const FakeRow& row)
{
    FakeDataSet query({ row });
    MemoryOutputStream out;
    WriteExportRecord(query, out);
    return out.Bytes();
}

} // namespace

// The extension after the last dot of the last component becomes .vrtq. Both '\\' and '/' end a
// component, so dots in folders stay. A name made only of a dot and letters, as in out/.old, is
// all extension.
TEST(ExportFileName, SetsTheExtension)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        { "", ".vrtq" },
        { "dico", "dico.vrtq" },
        { "dico.txt", "dico.vrtq" },
        { "a.b.txt", "a.b.vrtq" },
        { "dico.", "dico.vrtq" },
        { "dico.vrtq", "dico.vrtq" },
        { "dico.VRTQ", "dico.vrtq" },
        { "C:\\Exports\\dico", "C:\\Exports\\dico.vrtq" },
        { "C:\\Exp.2010\\dico", "C:\\Exp.2010\\dico.vrtq" },
        { "out/", "out/.vrtq" },
        { "out/.old", "out/.vrtq" },
        { "D:", "D:.vrtq" },
        { "../out/dico", "../out/dico.vrtq" },
        // Nothing else is special, trimmed or changed.
        { "a;b.txt", "a;b.vrtq" },
        { " Dico .txt ", " Dico .vrtq" },
        { "d\xE9j\xE0.txt", "d\xE9j\xE0.vrtq" },
        { "exp.2010/dico", "exp.2010/dico.vrtq" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExportFileNameFor(c.text), c.expected);
    }
}

TEST(ExportRecord, HoldsTheRowFieldByField)
{
    struct Case {
        const char* name;
        FakeRow row;
        std::string expected;
    };
    // Six four-byte zeros: four empty lengths, Cat 0 and image size 0. NULL and empty fields are
    // written alike.
    const std::string zeros(24, '\0');
    // -1 gives FF FF FF FF and the lowest category gives 00 00 00 80, two's complement in
    // little-endian order. "caf\'e9s" is stored as 5 bytes, its escape turned into E9. The RTF
    // text counts 0x1B = 27 filtered bytes. The trimmed text counts 0x12D = 301: the 300 letters
    // and one space.
    const Case cases[] = {
        { "one of each field", Example, ExampleBytes },
        { "one of each field and an image", ExampleWithImage(), ExampleWithImageBytes },
        { "all NULL", FakeRow {}, zeros },
        { "empty but not NULL",
            { .dicOrigine = "", .dateTexte = "", .cat = 0, .titre = "", .texte = "", .image = "" }, zeros },
        { "category -1", { .cat = -1 },
            FromHex("00 00 00 00  00 00 00 00  FF FF FF FF  00 00 00 00  00 00 00 00"
                    "  00 00 00 00") },
        { "lowest category", { .cat = std::numeric_limits<std::int32_t>::min() },
            FromHex("00 00 00 00  00 00 00 00  00 00 00 80  00 00 00 00  00 00 00 00  00 00 00 00") },
        { "bytes of 0x80 and above", { .dicOrigine = "\x80", .titre = "\xC9t\xE9", .texte = "caf\\'e9s" },
            FromHex(
                "01 00 00 00 80  00 00 00 00  00 00 00 00  03 00 00 00 C9 74 E9  05 00 00 00 63 61 66 E9 73"
                "  00 00 00 00") },
        { "RTF text written filtered, counted after filtering", { .texte = RtfDocument },
            FromHex("00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  1B 00 00 00")
                + "Un caf\xE9 cr\xE8me\r\nFin du texte" + FromHex("00 00 00 00") },
        { "text trimmed at its start, never capped", { .texte = " \t " + std::string(300, 'a') + " \r\n" },
            FromHex("00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  2D 01 00 00") + std::string(300, 'a')
                + " " + FromHex("00 00 00 00") },
        { "image bytes raw", { .image = std::string("\0\xFF\r\n", 4) },
            FromHex(
                "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  04 00 00 00 00 FF 0D 0A") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataSet query({ c.row });
        MemoryOutputStream out;
        WriteExportRecord(query, out);
        EXPECT_EQ(ToHex(out.Bytes()), ToHex(c.expected));
        // Writing one record reads the row but does not move the query.
        EXPECT_EQ(query.CurrentRow(), 0u);
    }
}

TEST(ExportRecords, FollowEachOtherFromTheCurrentRowToTheEnd)
{
    const FakeRow emptyImage { .titre = "B", .image = "" };
    // An empty image writes size 0 and no bytes, the same as a NULL image.
    const std::string emptyImageBytes
        = FromHex("00 00 00 00  00 00 00 00  00 00 00 00  01 00 00 00 42  00 00 00 00  00 00 00 00");
    const std::vector<FakeRow> rows = { Example, emptyImage, ExampleWithImage() };

    struct Case {
        std::size_t startRow;
        std::string expected;
    };
    // Records start at the current row, so a query already at its end writes nothing.
    const Case cases[] = {
        { 0, ExampleBytes + emptyImageBytes + ExampleWithImageBytes },
        { 1, emptyImageBytes + ExampleWithImageBytes },
        { 2, ExampleWithImageBytes },
        { 3, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startRow);
        FakeDataSet query(rows);
        for (std::size_t i = 0; i < c.startRow; ++i)
            query.Next();
        MemoryOutputStream out;
        WriteExportRecords(query, out);
        EXPECT_EQ(ToHex(out.Bytes()), ToHex(c.expected));
        EXPECT_TRUE(query.Eof());
    }
}

// Whatever byte the stream fails at, it holds exactly the bytes before it, and the
// query stays on the row whose record failed.
TEST(ExportRecords, AFailingStreamKeepsExactlyThePrefix)
{
    const std::vector<FakeRow> rows = { Example, { .titre = "B", .image = std::string(300, 'i') },
        ExampleWithImage(), { .texte = RtfDocument } };
    std::string all;
    std::vector<std::size_t> recordEnds;
    for (const FakeRow& row : rows) {
        all += RecordOf(row);
        recordEnds.push_back(all.size());
    }

    // Every limit from 0 to one byte short of the whole output is tried. At limit 32 the first
    // record is whole and the next write fails, so the query is on row 1.
    for (std::size_t limit = 0; limit < all.size(); ++limit) {
        FakeDataSet query(rows);
        FailingStream out(limit);
        EXPECT_THROW(WriteExportRecords(query, out), WriteError) << "limit " << limit;
        ASSERT_EQ(out.Bytes(), all.substr(0, limit)) << "limit " << limit;
        std::size_t failedRow = 0;
        // failedRow is the first record that does not end at or before the limit.
        while (recordEnds[failedRow] <= limit)
            ++failedRow;
        EXPECT_EQ(query.CurrentRow(), failedRow) << "limit " << limit;
    }
}

TEST(ExportRecords, ADatabaseErrorGoesThroughUnchangedAfterThePartWritten)
{
    FakeRow failing = Example;
    failing.failingColumn = "HI_TITRE";
    FakeDataSet query({ Example, failing, Example });
    MemoryOutputStream out;

    // The writer asks for the column in lower case, and the fake repeats the name it was given.
    EXPECT_THAT([&] { WriteExportRecords(query, out); },
        ThrowsMessage<DatabaseError>(::testing::StrEq("Cannot read hi_titre")));
    // DicOrigine, DateTexte and Cat of the failed row were written.
    EXPECT_EQ(ToHex(out.Bytes()), ToHex(ExampleBytes + ExampleBytes.substr(0, 18)));
    // The query stays on the failed row, of which 6 + 8 + 4 = 18 bytes were written.
    EXPECT_EQ(query.CurrentRow(), 1u);
}

// The image goes straight from the field to the file, so a field whose bytes do not
// match the size it announced for ImageSize must stop the export.
TEST(ExportRecord, AnImageThatDisagreesWithItsSizeIsADataError)
{
    struct Case {
        const char* name;
        std::optional<std::string> image;
        std::uint64_t announced;
    };
    const Case cases[] = {
        { "shrunk", std::string("\x89PNG", 4), 9 },
        { "grown", std::string("\x89PNG", 4), 2 },
        { "announced but NULL", std::nullopt, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRow row = Example;
        row.image = c.image;
        row.announcedImageSize = c.announced;
        FakeDataSet query({ row });
        MemoryOutputStream out;

        EXPECT_THAT([&] { WriteExportRecord(query, out); }, ThrowsMessage<DatabaseError>(HasSubstr("image")));
        // In every case the 28 bytes before ImageSize are written first.
        EXPECT_EQ(out.Bytes().substr(0, 28), ExampleHead);
        // At most ImageSize and the announced number of bytes follow, for example 28 + 4 + 9 = 41
        // for "shrunk".
        EXPECT_LE(out.Bytes().size(), ExampleHead.size() + 4 + c.announced);
    }
}

TEST(ExportRecord, AnImageBeyondFourGigabytesIsRefusedBeforeItsSize)
{
    FakeRow row = Example;
    row.image = "small";
    // 2^32 is one more than the largest four-byte size.
    row.announcedImageSize = std::uint64_t { 1 } << 32;
    FakeDataSet query({ row });
    MemoryOutputStream out;

    EXPECT_THAT([&] { WriteExportRecord(query, out); }, ThrowsMessage<Error>(HasSubstr("too large")));
    // Only the 28-byte head is written, because the size is checked before ImageSize goes out.
    EXPECT_EQ(ToHex(out.Bytes()), ToHex(ExampleHead));
}

namespace
{

// Counts what it is given without touching it; keeps the first four bytes.
class CountingStream final : public OutputStream
{
public:
    // The data is never read, so reserved pages stay untouched. The head is kept only from a first
    // write of at least four bytes, so an empty Head means the length prefix did not come first in
    // one piece.
    void Write(const void* data, std::size_t size) override
    {
        if (count_ == 0 && size >= 4)
            head_.assign(static_cast<const char*>(data), 4);
        count_ += size;
    }
    std::uint64_t Count() const { return count_; }
    const std::string& Head() const { return head_; }

private:
    std::uint64_t count_ = 0;
    std::string head_;
};

// Address space for a text of 2 GiB that is never touched, so it costs no memory.
class ReservedBytes
{
public:
    // An anonymous, private, read-only mapping with MAP_NORESERVE, so no swap is set aside. On
    // failure data_ is MAP_FAILED and Ok() returns false.
    explicit ReservedBytes(std::size_t size)
        : size_(size)
        , data_(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
    }
    // Unmaps only a mapping that was made. Copying is deleted so that no two objects unmap the
    // same range.
    ~ReservedBytes()
    {
        if (data_ != MAP_FAILED)
            ::munmap(data_, size_);
    }
    ReservedBytes(const ReservedBytes&) = delete;
    ReservedBytes& operator=(const ReservedBytes&) = delete;

    bool Ok() const { return data_ != MAP_FAILED; }
    std::string_view View(std::size_t size) const { return { static_cast<const char*>(data_), size }; }

private:
    std::size_t size_;
    void* data_;
};

} // namespace

TEST(LengthPrefixed, CountsUpTo2GiBMinusOneAndRefusesMoreRatherThanWrap)
{
    // 0x7FFFFFFF = 2^31 - 1 is the longest text allowed. Its prefix is FF FF FF 7F, followed by
    // that many bytes.
    const std::size_t largest = 0x7FFFFFFF;
    // One byte more than the longest, for the text that must be refused.
    ReservedBytes text(largest + 1);
    if (!text.Ok())
        GTEST_SKIP() << "cannot reserve 2 GiB of address space";

    CountingStream fits;
    WriteLengthPrefixed(fits, text.View(largest));
    EXPECT_EQ(ToHex(fits.Head()), "FF FF FF 7F");
    EXPECT_EQ(fits.Count(), 4 + largest);

    CountingStream tooLong;
    EXPECT_THAT([&] { WriteLengthPrefixed(tooLong, text.View(largest + 1)); },
        ThrowsMessage<Error>(HasSubstr("too long")));
    // The refused text writes nothing, not even its length.
    EXPECT_EQ(tooLong.Count(), 0u);
}
