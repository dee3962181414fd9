/*
 * Runs SELECT statements over the connection's attachment inside a read-only transaction and hands
 * out their columns by name. ReadOnlyQuery::Open closes any earlier run and reaches the attachment
 * through Connection::Handle. It then builds a Result, which starts the transaction, prepares the
 * statement, refuses anything but a select, binds the values as text and opens the cursor. It also
 * lays out one row buffer and fetches the first row. Each fetched row is kept as a byte copy, and
 * ColumnField reads the front copy by offset. The query is listed in the connection's openQueries
 * so that Disconnect closes it before detaching, and blobs are read through the same transaction
 * only while the query is open.
 */
#include "ReadOnlyQuery.h"

#include "ConnectionImpl.h"
#include "ValueText.h"
#include "core/Cp1252.h"
#include "core/Error.h"
#include "core/OutputStream.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>

namespace vrtq
{

namespace
{

// Bytes read from the client per call when a blob is streamed.
constexpr unsigned short kBlobChunk = 32768;

// Read-only and read-committed: the host program's database can never change through
// this layer, and a long export does not hold back the host program's own work.
fb::ParamBlock ReadOnlyTransaction()
{
    // The TPB version byte comes first, then tags alone: read only, read committed with record
    // versions, and no wait, so a lock conflict is reported at once rather than blocking.
    fb::ParamBlock tpb(isc_tpb_version3);
    tpb.AddFlag(isc_tpb_read)
        .AddFlag(isc_tpb_read_committed)
        .AddFlag(isc_tpb_rec_version)
        .AddFlag(isc_tpb_nowait);
    return tpb;
}

bool SameName(std::string_view a, std::string_view b)
{
    // Only ASCII a to z are folded, so "name" matches "NAME" while other bytes must match exactly.
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// Where one column's value and null indicator sit inside a fetched row, and what is needed to read
// them.
struct Column {
    std::string name;
    short type = 0; // without the nullable bit
    short scale = 0;
    // The declared byte length; for SQL_VARYING the two-byte length prefix comes on top of it.
    short length = 0;
    std::size_t dataOffset = 0;
    std::size_t nullOffset = 0;
};

class Result;

class ColumnField final : public Field
{
public:
    // Holds only the result and a column index: every read goes to the result's current row, so
    // one field object serves all rows.
    ColumnField(const Result& result, std::size_t index)
        : result_(&result)
        , index_(index)
    {
    }

    bool IsNull() const override;
    std::string AsString() const override;
    std::int32_t AsInteger() const override;
    std::uint64_t BlobSize() const override;
    void CopyBlobTo(OutputStream& out) const override;

private:
    const Column& Meta() const;
    const char* Data() const;
    template <class T> T Read() const
    {
        // The copy goes through memcpy because a row is held in a std::string, whose bytes need
        // not be aligned for T.
        T value;
        std::memcpy(&value, Data(), sizeof value);
        return value;
    }
    std::optional<std::int64_t> WholeNumber() const;
    fb::Blob OpenBlob() const;
    [[noreturn]] void Fail(const std::string& problem) const;

    const Result* result_;
    std::size_t index_;
};

// One run of a query: its transaction, statement, columns and the rows fetched so far.
class Result
{
public:
    Result(const fb::Attachment& attachment, const std::string& sql, const std::vector<std::string>& values);
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    // Next keeps a fetched row at the front while one exists, so an empty deque means the end.
    bool Eof() const { return rows_.empty(); }
    void Next();
    std::size_t RecordCount();
    const Field& FieldByName(std::string_view name) const;
    // Ends the transaction; the blobs of the rows cannot be read afterwards.
    void Finish() noexcept;

    const Column& ColumnAt(std::size_t index) const { return columns_[index]; }
    const std::string& CurrentRow() const;
    fb::Blob OpenBlob(ISC_QUAD id) const { return fb::Blob::Open(attachment_, transaction_, id); }

private:
    void Bind(const std::vector<std::string>& values);
    void LayOutRow();
    void FetchOne();

    const fb::Attachment& attachment_;
    fb::Transaction transaction_;
    fb::Statement statement_;
    fb::Sqlda columnsDa_;
    std::vector<Column> columns_;
    std::vector<char> fetchBuffer_;
    // A deque, so the references FieldByName hands out stay valid as fields are appended.
    std::deque<ColumnField> fields_;
    std::deque<std::string> rows_; // the front one is the current row
    // Rows already moved past by Next, counted so RecordCount can add them back.
    std::size_t passed_ = 0;
    // Set once a fetch reports the end; no fetch is tried after that.
    bool cursorDone_ = false;
};

// ---- Result

Result::Result(
    const fb::Attachment& attachment, const std::string& sql, const std::vector<std::string>& values)
    : attachment_(attachment)
    , transaction_(attachment, ReadOnlyTransaction())
    , statement_(attachment)
    , columnsDa_(statement_.Prepare(transaction_, sql))
{
    // The type can only be asked once the statement is prepared; anything but a select is refused
    // before it is executed.
    const int type = statement_.Type();
    if (type != isc_info_sql_stmt_select && type != isc_info_sql_stmt_select_for_upd)
        throw DatabaseError("Only SELECT statements can run on a read-only query");
    // The order matters: binding executes the statement and opens the cursor, the layout points
    // the column area into fetchBuffer_, and the first fetch then makes Eof right at once.
    Bind(values);
    LayOutRow();
    FetchOne();
}

void Result::Bind(const std::vector<std::string>& values)
{
    const fb::Sqlda parameters = statement_.DescribeParameters();
    // A count mismatch throws before any value is bound.
    if (static_cast<std::size_t>(parameters.Count()) != values.size()) {
        throw DatabaseError("The query has " + std::to_string(parameters.Count()) + " parameters but "
            + std::to_string(values.size()) + " values were given");
    }
    // Every value goes as text in character set NONE; the database converts it to the
    // parameter's own type, and refuses a text that does not fit.
    for (int i = 0; i < parameters.Count(); ++i) {
        XSQLVAR& var = parameters.Var(i);
        const std::string& value = values[static_cast<std::size_t>(i)];
        var.sqltype = SQL_TEXT;
        var.sqlsubtype = 0;
        var.sqlscale = 0;
        // sqllen is the text's byte length; for example, "42" is sent as two bytes of text.
        var.sqllen = static_cast<ISC_SHORT>(
            fb::CheckedLength(value.size(), std::numeric_limits<ISC_SHORT>::max(), "parameter value"));
        // The area points into the caller's strings, which stay alive until Execute returns at the
        // end of this method.
        var.sqldata = const_cast<char*>(value.data());
        var.sqlind = nullptr;
    }
    statement_.Execute(transaction_, parameters.Count() > 0 ? &parameters : nullptr);
}

void Result::LayOutRow()
{
    std::size_t size = 0;
    // Rounds the running size up to the alignment, then reserves the bytes. For example, at size 5
    // with alignment 8 the value goes at offset 8 and the size becomes 8 plus the bytes.
    const auto place = [&size](std::size_t bytes, std::size_t alignment) {
        size = (size + alignment - 1) / alignment * alignment;
        const std::size_t offset = size;
        size += bytes;
        return offset;
    };
    for (int i = 0; i < columnsDa_.Count(); ++i) {
        const XSQLVAR& var = columnsDa_.Var(i);
        Column column;
        column.name.assign(
            var.aliasname, static_cast<std::size_t>(std::max<ISC_SHORT>(var.aliasname_length, 0)));
        // The low bit of sqltype is the nullable flag; it is dropped here so that the type
        // switches compare plain types.
        column.type = static_cast<short>(var.sqltype & ~1);
        column.scale = var.sqlscale;
        column.length = var.sqllen;
        // A VARCHAR(10) takes 12 bytes: the two-byte length, then room for 10 bytes.
        const std::size_t dataSize = static_cast<std::size_t>(std::max<ISC_SHORT>(var.sqllen, 0))
            + (column.type == SQL_VARYING ? 2 : 0);
        // Each value starts at a multiple of 8, and its indicator follows right after it.
        column.dataOffset = place(dataSize, 8);
        column.nullOffset = place(sizeof(ISC_SHORT), alignof(ISC_SHORT));
        columns_.push_back(std::move(column));
    }
    // The buffer holds at least one byte, so data() points at storage even when there are no
    // columns.
    fetchBuffer_.assign(std::max<std::size_t>(size, 1), 0);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        XSQLVAR& var = columnsDa_.Var(static_cast<int>(i));
        // Nullable for all, so the client always writes the indicator.
        var.sqltype = static_cast<ISC_SHORT>(var.sqltype | 1);
        var.sqldata = fetchBuffer_.data() + columns_[i].dataOffset;
        var.sqlind = reinterpret_cast<ISC_SHORT*>(fetchBuffer_.data() + columns_[i].nullOffset);
        // One field per column at the same index, so FieldByName's index i picks fields_[i].
        fields_.emplace_back(*this, i);
    }
}

void Result::FetchOne()
{
    // Each fetched row is copied whole, so the buffer can take the next row while earlier copies
    // stay readable.
    if (!cursorDone_ && statement_.Fetch(columnsDa_))
        rows_.emplace_back(fetchBuffer_.data(), fetchBuffer_.size());
    else
        cursorDone_ = true;
}

void Result::Next()
{
    // At the end, Next does nothing.
    if (rows_.empty())
        return;
    rows_.pop_front();
    ++passed_;
    // Only one row is fetched ahead here; further rows are fetched ahead only by RecordCount.
    if (rows_.empty())
        FetchOne();
}

std::size_t Result::RecordCount()
{
    // Counting reads the rest of the cursor into rows_, so Next still returns every row
    // afterwards.
    while (!cursorDone_)
        FetchOne();
    // For example, after two Next calls on 5 rows, passed_ is 2 and rows_ holds 3, which gives 5.
    return passed_ + rows_.size();
}

const Field& Result::FieldByName(std::string_view name) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (SameName(columns_[i].name, name))
            return fields_[i];
    }
    throw DatabaseError("Field \"" + std::string(name) + "\" not found");
}

void Result::Finish() noexcept
{
    try {
        transaction_.Commit();
    } catch (const Error&) {
        // The transaction's owner rolls it back instead; for a read-only one that is the same.
    }
}

const std::string& Result::CurrentRow() const
{
    if (rows_.empty())
        throw DatabaseError("The query has no current row");
    return rows_.front();
}

// ---- ColumnField

const Column& ColumnField::Meta() const
{
    return result_->ColumnAt(index_);
}

const char* ColumnField::Data() const
{
    // Goes through CurrentRow, so every field read past the end throws.
    return result_->CurrentRow().data() + Meta().dataOffset;
}

bool ColumnField::IsNull() const
{
    ISC_SHORT indicator = 0;
    std::memcpy(&indicator, result_->CurrentRow().data() + Meta().nullOffset, sizeof indicator);
    // A negative indicator marks NULL.
    return indicator < 0;
}

void ColumnField::Fail(const std::string& problem) const
{
    throw DatabaseError("Field \"" + Meta().name + "\": " + problem);
}

std::optional<std::int64_t> ColumnField::WholeNumber() const
{
    switch (Meta().type) {
    case SQL_SHORT:
        return Read<ISC_SHORT>();
    case SQL_LONG:
        return Read<ISC_LONG>();
    case SQL_INT64:
        return Read<ISC_INT64>();
    default:
        return std::nullopt;
    }
}

fb::Blob ColumnField::OpenBlob() const
{
    return result_->OpenBlob(Read<ISC_QUAD>());
}

std::string ColumnField::AsString() const
{
    if (IsNull())
        return {};
    const Column& column = Meta();
    // A whole number of any scale becomes text through ScaledText with the column's scale.
    if (const auto number = WholeNumber())
        return fb::ScaledText(*number, column.scale);
    switch (column.type) {
    case SQL_TEXT:
        // CHAR text keeps its padding: the full declared length is returned.
        return std::string(Data(), static_cast<std::size_t>(column.length));
    case SQL_VARYING: {
        // The stored length is clamped to 0 up to the declared length, so a bad prefix cannot read
        // past the column's place in the row.
        const auto length = std::clamp<ISC_SHORT>(Read<ISC_SHORT>(), 0, column.length);
        return std::string(Data() + 2, static_cast<std::size_t>(length));
    }
    case SQL_FLOAT:
        return fb::FloatText(Read<float>());
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return fb::FloatText(Read<double>());
    case SQL_TYPE_DATE:
        return fb::DateText(Read<ISC_DATE>());
    case SQL_TYPE_TIME:
        return fb::TimeText(Read<ISC_TIME>());
    case SQL_TIMESTAMP: {
        const auto stamp = Read<ISC_TIMESTAMP>();
        return fb::DateText(stamp.timestamp_date) + ' ' + fb::TimeText(stamp.timestamp_time);
    }
    case SQL_BOOLEAN:
        return Read<FB_BOOLEAN>() != 0 ? "True" : "False";
    case SQL_BLOB: {
        fb::Blob blob = OpenBlob();
        std::string content;
        char buffer[kBlobChunk];
        // The whole blob is gathered into the text; Read returns 0 only at its end.
        while (const std::size_t got = blob.Read(buffer, kBlobChunk))
            content.append(buffer, got);
        // A close error throws; if anything throws before this point, the Blob destructor cancels
        // the blob instead.
        blob.Close();
        return content;
    }
    default:
        Fail("its type (" + std::to_string(column.type) + ") cannot be read as text");
    }
}

std::int32_t ColumnField::AsInteger() const
{
    if (IsNull())
        return 0;
    const Column& column = Meta();
    std::int64_t value = 0;
    // A number with a nonzero scale, such as a NUMERIC with two decimals, is not text, so it
    // reaches the failure below rather than being cut to an integer.
    if (const auto number = WholeNumber(); number && column.scale == 0) {
        value = *number;
    } else if (column.type == SQL_TEXT || column.type == SQL_VARYING) {
        const std::string text = AsString();
        // Blanks around the digits (CHAR columns are padded) and a leading '+' are accepted.
        const std::size_t first = text.find_first_not_of(' ');
        const std::size_t last = text.find_last_not_of(' ');
        const char* begin = first == std::string::npos ? text.data() + text.size() : text.data() + first;
        const char* end = first == std::string::npos ? begin : text.data() + last + 1;
        // A single leading '+' is skipped, so "  +42 " gives 42. "+-5" keeps its '+' and fails,
        // because skipping it would let from_chars read -5.
        if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
            ++begin;
        const auto parsed = std::from_chars(begin, end, value);
        // The whole trimmed text must parse: "12a" stops at 'a' and fails, and a value beyond 64
        // bits comes back as an error code.
        if (begin == end || parsed.ec != std::errc {} || parsed.ptr != end)
            Fail("\"" + cp1252::ToNative(text) + "\" is not a whole number");
    } else {
        Fail("its type (" + std::to_string(column.type) + ") cannot be read as a whole number");
    }
    // For example, 3000000000 from a BIGINT column is refused.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        Fail(std::to_string(value) + " does not fit in 32 bits");
    return static_cast<std::int32_t>(value);
}

std::uint64_t ColumnField::BlobSize() const
{
    if (IsNull())
        return 0;
    // For a value that is not a blob, the size is the byte length of its text form.
    if (Meta().type != SQL_BLOB)
        return AsString().size();
    fb::Blob blob = OpenBlob();
    // The length is asked from the blob info, without reading the content.
    const std::uint64_t size = blob.TotalLength();
    blob.Close();
    return size;
}

void ColumnField::CopyBlobTo(OutputStream& out) const
{
    if (IsNull())
        return;
    if (Meta().type != SQL_BLOB) {
        const std::string text = AsString();
        if (!text.empty())
            out.Write(text.data(), text.size());
        return;
    }
    // Piece by piece: a blob of any size passes through one buffer.
    fb::Blob blob = OpenBlob();
    // A heap buffer of 32768 bytes, so a blob of any length needs no more memory than this.
    std::vector<char> buffer(kBlobChunk);
    while (const std::size_t got = blob.Read(buffer.data(), kBlobChunk))
        out.Write(buffer.data(), got);
    blob.Close();
}

} // namespace

// ---- ReadOnlyQuery

struct ReadOnlyQuery::Impl final : fb::OpenQuery {
    explicit Impl(Connection& owner)
        : connection(owner)
    {
    }

    // Disconnect calls this before the attachment goes away, so the result's handles are freed
    // while it still exists.
    void CloseFromConnection() noexcept override { Close(); }

    void Close() noexcept
    {
        if (!result)
            return;
        // The order matters: commit, destroy the result with its statement and transaction, then
        // leave the connection's list. link is set only while result is.
        result->Finish();
        result.reset();
        auto& open = link->openQueries;
        // Removing this entry is what lets Disconnect's loop move on, since that loop always
        // closes the last listed query.
        open.erase(std::remove(open.begin(), open.end(), this), open.end());
        link = nullptr;
    }

    Result& Open() const
    {
        if (!result)
            throw DatabaseError("The query is not open");
        return *result;
    }

    Connection& connection;
    std::string sql;
    std::vector<std::string> values;
    Connection::Impl* link = nullptr; // while open
    std::unique_ptr<Result> result;
};

ReadOnlyQuery::ReadOnlyQuery(Connection& connection)
    : impl_(std::make_unique<Impl>(connection))
{
}

ReadOnlyQuery::~ReadOnlyQuery()
{
    // A query still open at destruction is committed and taken off the connection's list.
    impl_->Close();
}

void ReadOnlyQuery::SetSql(std::string sql)
{
    impl_->sql = std::move(sql);
}

void ReadOnlyQuery::SetParams(std::vector<std::string> values)
{
    impl_->values = std::move(values);
}

void ReadOnlyQuery::Open()
{
    // A reopen runs the query again from the start, with the current SQL and values.
    impl_->Close();
    // Throws when the connection is not connected, before anything is built.
    Connection::Impl& link = impl_->connection.Handle();
    // Room first, so that once the result is open nothing can fail before it is listed.
    link.openQueries.reserve(link.openQueries.size() + 1);
    // If the Result constructor throws, nothing is listed and the query stays closed.
    impl_->result = std::make_unique<Result>(*link.attachment, impl_->sql, impl_->values);
    link.openQueries.push_back(impl_.get());
    impl_->link = &link;
}

void ReadOnlyQuery::Close() noexcept
{
    impl_->Close();
}

bool ReadOnlyQuery::Active() const
{
    return impl_->result != nullptr;
}

int ReadOnlyQuery::RecordCount()
{
    const std::size_t count = impl_->Open().RecordCount();
    // RecordCount fetches every remaining row, and a count above the int range throws.
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw DatabaseError("The query has more rows than can be counted");
    return static_cast<int>(count);
}

bool ReadOnlyQuery::Eof() const
{
    // A closed query reads as at its end rather than throwing.
    return !impl_->result || impl_->result->Eof();
}

void ReadOnlyQuery::Next()
{
    impl_->Open().Next();
}

const Field& ReadOnlyQuery::FieldByName(std::string_view name) const
{
    return impl_->Open().FieldByName(name);
}

} // namespace vrtq
