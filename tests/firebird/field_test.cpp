// Column values read through ReadOnlyQuery: each type as text and as a whole number,
// NULL, blobs streamed piece by piece, and bytes above 0x7F passed through unchanged.
#include "HostFixture.h"

#include "core/Error.h"
#include "core/OutputStream.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <set>

namespace vrtq::testing
{
namespace
{

using ::testing::HasSubstr;

// ---- one value of each type

struct ValueCase {
    // Reads one value of each column type, blobs and NULLs through Field, comparing text, whole
    // number, size and streamed output. ValueTest selects a single expression from rdb$database
    // for each ValueCase. BlobTest builds its own fixture file with three history rows (large,
    // zero-length, all NULL), and RowOf opens the row of one dossier for each test. PieceStream
    // records the size of each write so the tests can show a blob is streamed in bounded pieces.
    const char* name;
    const char* expression;
    std::string text;
    std::optional<std::int32_t> integer; // nullopt: AsInteger throws
    // Set only by the NULL cases, which also carry 0 because AsInteger on NULL is expected to give
    // 0.
    bool null = false;
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
};

class ValueTest : public HostDatabaseTest, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(ValueTest, ReadsAsTextAndAsWholeNumber)
{
    const ValueCase& c = GetParam();
    ReadOnlyQuery query(Db());
    // Each case is one row from rdb$database with its expression under the alias v.
    query.SetSql(std::string("select ") + c.expression + " as v from rdb$database");
    query.Open();
    const Field& field = query.FieldByName("V");
    EXPECT_EQ(field.IsNull(), c.null);
    EXPECT_EQ(field.AsString(), c.text);
    // BlobSize is expected to equal the text's length for every type, not only blobs, and
    // CopyBlobTo to write that same text.
    EXPECT_EQ(field.BlobSize(), c.text.size());
    MemoryOutputStream out;
    field.CopyBlobTo(out);
    EXPECT_EQ(out.Bytes(), c.text);
    if (c.integer) {
        EXPECT_EQ(field.AsInteger(), *c.integer);
    } else {
        try {
            field.AsInteger();
            FAIL() << "AsInteger did not fail";
        } catch (const DatabaseError& error) {
            // The error names the column in double quotes.
            EXPECT_THAT(error.what(), HasSubstr("\"V\""));
        }
    }
}

// The expected text uses a comma for decimals, day/month/year dates and times cut to whole
// seconds, and CHAR keeps its padding. AsInteger succeeds only for values that fit 32 bits and,
// for CHAR and VARCHAR, for a signed whole number after trimming blanks, as ' 42   ' gives 42;
// scaled numerics, floats, bigints, dates, booleans and the text blob are refused.
INSTANTIATE_TEST_SUITE_P(Types, ValueTest,
    ::testing::Values(ValueCase { "SmallintNegative", "cast(-12 as smallint)", "-12", -12 },
        ValueCase { "IntegerMax", "cast(2147483647 as integer)", "2147483647", 2147483647 },
        ValueCase { "IntegerMin", "cast(-2147483648 as integer)", "-2147483648", -2147483647 - 1 },
        ValueCase { "BigintAboveInt32", "cast(2147483648 as bigint)", "2147483648", std::nullopt },
        ValueCase {
            "BigintMin", "cast(-9223372036854775808 as bigint)", "-9223372036854775808", std::nullopt },
        ValueCase { "NumericScaleZero", "cast(12 as numeric(4,0))", "12", 12 },
        ValueCase { "NumericTwoPlaces", "cast(123.45 as numeric(9,2))", "123,45", std::nullopt },
        ValueCase { "NumericBelowOne", "cast(-0.05 as numeric(9,2))", "-0,05", std::nullopt },
        ValueCase { "NumericFourPlaces", "cast(-5 as numeric(18,4))", "-5,0000", std::nullopt },
        ValueCase { "Double", "cast(0.1 as double precision)", "0,1", std::nullopt },
        ValueCase { "Float", "cast(1.5 as float)", "1,5", std::nullopt },
        ValueCase { "DoubleWhole", "cast(-250 as double precision)", "-250", std::nullopt },
        ValueCase { "Date", "cast('2024-02-29' as date)", "29/02/2024", std::nullopt },
        ValueCase { "DateFirst", "cast('0001-01-01' as date)", "01/01/0001", std::nullopt },
        ValueCase { "DateLast", "cast('9999-12-31' as date)", "31/12/9999", std::nullopt },
        ValueCase { "Time", "cast('23:59:58.9999' as time)", "23:59:58", std::nullopt },
        ValueCase {
            "Timestamp", "cast('2021-07-14 08:05:03' as timestamp)", "14/07/2021 08:05:03", std::nullopt },
        ValueCase { "True", "true", "True", std::nullopt },
        ValueCase { "False", "false", "False", std::nullopt },
        ValueCase { "CharPadded", "cast('ab' as char(4))", "ab  ", std::nullopt },
        ValueCase { "CharNumberPadded", "cast(' 42 ' as char(6))", " 42   ", 42 },
        ValueCase { "VarcharNegative", "cast('-17' as varchar(10))", "-17", -17 },
        ValueCase { "VarcharPlus", "cast('+8' as varchar(10))", "+8", 8 },
        ValueCase { "VarcharNotANumber", "cast('12a' as varchar(10))", "12a", std::nullopt },
        ValueCase { "VarcharEmpty", "cast('' as varchar(10))", "", std::nullopt },
        ValueCase { "VarcharAboveInt32", "cast('2147483648' as varchar(20))", "2147483648", std::nullopt },
        ValueCase { "TextBlob", "cast('12' as blob sub_type text)", "12", std::nullopt },
        ValueCase { "NullInteger", "cast(null as integer)", "", 0, true },
        ValueCase { "NullVarchar", "cast(null as varchar(5))", "", 0, true },
        ValueCase { "NullBlob", "cast(null as blob)", "", 0, true }),
    CaseName {});

// ---- rows made for the blob and NULL cases

std::string EveryByteValue(std::size_t size)
{
    // Each byte is (i * 7 + i / 256) % 256: i = 1 gives 7, i = 37 gives 259 % 256 = 3, and i = 256
    // gives 1793 % 256 = 1, so the pattern shifts every 256 bytes.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}

std::string HighText()
{
    // Gives "Texte " followed by each byte from 0x80 to 0xFF once, 134 bytes in all.
    std::string text = "Texte ";
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        text += static_cast<char>(byte);
    return text;
}

// Records each write, to show a blob arrives in bounded pieces.
class PieceStream final : public OutputStream
{
public:
    void Write(const void* data, std::size_t size) override
    {
        bytes_.append(static_cast<const char*>(data), size);
        // One entry per call, so a blob that produces no write leaves this empty.
        sizes_.push_back(size);
    }
    const std::string& Bytes() const { return bytes_; }
    const std::vector<std::size_t>& Sizes() const { return sizes_; }

private:
    std::string bytes_;
    std::vector<std::size_t> sizes_;
};

class BlobTest : public HostDatabaseTest
{
protected:
    // With at most 32768 bytes per write this size needs at least seven writes, the last one
    // partial: 200003 = 6 × 32768 + 3395.
    static constexpr std::size_t kImageSize = 200003;

    // Hides the base suite's setup: this suite's file holds only these three rows, not the
    // standard content, and the inherited TearDownTestSuite removes it through the path Attach
    // records.
    static void SetUpTestSuite()
    {
        auto db = fixtures::FixtureDb::Create(TempPath("blobs"));
        fixtures::HistoryRow big;
        big.hi_dossier = 1;
        big.hi_image = EveryByteValue(kImageSize);
        big.hi_texte = HighText();
        big.hi_titre = HighText();
        // Bytes above 0x7F in a short text column, read back unchanged in HighBytesPassUnchanged.
        big.hi_dicorigine = "\x80\x9F\xA0\xE9\xFF";
        fixtures::HistoryRow empty;
        empty.hi_dossier = 2;
        empty.hi_image = "";
        empty.hi_texte = "";
        empty.hi_titre = "";
        // Leaves every optional column unset, so all of them are stored as NULL.
        fixtures::HistoryRow nulls;
        nulls.hi_dossier = 3;
        db.AddHistory({ big, empty, nulls });
        Attach(db);
    }

    // The query stands on the row of that dossier number.
    static std::unique_ptr<ReadOnlyQuery> RowOf(int dossier)
    {
        auto query = std::make_unique<ReadOnlyQuery>(Db());
        query->SetSql("select * from ref_histoire where hi_dossier = ?");
        // The dossier number is bound as text and converted by the database.
        query->SetParams({ std::to_string(dossier) });
        query->Open();
        return query;
    }
};

TEST_F(BlobTest, LargeBlobArrivesWholeInBoundedPieces)
{
    const auto query = RowOf(1);
    ASSERT_EQ(query->RecordCount(), 1); // the blob is read from the buffered row afterwards
    const Field& image = query->FieldByName("HI_IMAGE");
    const std::string expected = EveryByteValue(kImageSize);
    // Guards the generated data itself: all 256 byte values appear, so the image covers every
    // byte.
    ASSERT_EQ(std::set<char>(expected.begin(), expected.end()).size(), 256u);

    EXPECT_FALSE(image.IsNull());
    EXPECT_EQ(image.BlobSize(), kImageSize);
    EXPECT_TRUE(image.AsString() == expected);
    PieceStream out;
    image.CopyBlobTo(out);
    EXPECT_TRUE(out.Bytes() == expected);
    // More than three writes and none above 32768 bytes: the blob was not handed over in one
    // block.
    EXPECT_GT(out.Sizes().size(), 3u);
    EXPECT_LE(*std::max_element(out.Sizes().begin(), out.Sizes().end()), 32768u);
}

TEST_F(BlobTest, HighBytesPassUnchanged)
{
    const auto query = RowOf(1);
    EXPECT_EQ(query->FieldByName("hi_titre").AsString(), HighText());
    EXPECT_EQ(query->FieldByName("hi_dicorigine").AsString(), "\x80\x9F\xA0\xE9\xFF");
    EXPECT_EQ(query->FieldByName("hi_texte").AsString(), HighText());
    MemoryOutputStream out;
    query->FieldByName("hi_texte").CopyBlobTo(out);
    EXPECT_EQ(out.Bytes(), HighText());
}

struct EmptyCase {
    const char* name;
    int dossier;
    bool null;
    friend void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }
};

class EmptyBlobTest : public BlobTest, public ::testing::WithParamInterface<EmptyCase>
{
};

TEST_P(EmptyBlobTest, ZeroLengthIsNotNullAndBothGiveNoBytes)
{
    const auto query = RowOf(GetParam().dossier);
    for (const char* name : { "hi_image", "hi_texte", "hi_titre" }) {
        SCOPED_TRACE(name);
        const Field& field = query->FieldByName(name);
        // Dossier 2 holds zero-length values and dossier 3 NULLs; both must give size 0, no text
        // and not a single write to the stream.
        EXPECT_EQ(field.IsNull(), GetParam().null);
        EXPECT_EQ(field.BlobSize(), 0u);
        EXPECT_EQ(field.AsString(), "");
        PieceStream out;
        field.CopyBlobTo(out);
        EXPECT_TRUE(out.Sizes().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, EmptyBlobTest,
    ::testing::Values(EmptyCase { "ZeroLength", 2, false }, EmptyCase { "Null", 3, true }), CaseName {});

TEST_F(BlobTest, NullReadsAsNothingInEveryColumn)
{
    const auto query = RowOf(3);
    for (const char* name :
        { "hi_dicorigine", "hi_date_texte", "hi_cat", "hi_titre", "hi_texte", "hi_image", "hi_date_debut" }) {
        SCOPED_TRACE(name);
        const Field& field = query->FieldByName(name);
        EXPECT_TRUE(field.IsNull());
        EXPECT_EQ(field.AsString(), "");
        // A NULL reads as 0 from AsInteger whatever the column's type, text, blob and timestamp
        // columns included.
        EXPECT_EQ(field.AsInteger(), 0);
        EXPECT_EQ(field.BlobSize(), 0u);
        MemoryOutputStream out;
        field.CopyBlobTo(out);
        EXPECT_EQ(out.Bytes(), "");
    }
}

} // namespace
} // namespace vrtq::testing
