// Parameter blocks and the owners of attachment, transaction, statement and blob handles.
#include "Handles.h"

#include "core/Error.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace vrtq::fb
{

// ---- parameter blocks

ParamBlock::ParamBlock(unsigned char version)
{
    // The version byte leads the block; every item after it goes through Append, so the whole
    // block stays within what Size can report as a short.
    bytes_.push_back(static_cast<char>(version));
}

ParamBlock& ParamBlock::AddFlag(unsigned char tag)
{
    Append(std::string(1, static_cast<char>(tag)));
    return *this;
}

ParamBlock& ParamBlock::AddEmpty(unsigned char tag)
{
    // A DPB item is read as tag, length, value, so the zero length byte marks an item that carries
    // no value.
    Append(std::string { static_cast<char>(tag), '\0' });
    return *this;
}

ParamBlock& ParamBlock::AddString(unsigned char tag, std::string_view value, const char* what)
{
    // A one-byte length: longer values cannot be sent at all.
    if (value.size() > std::numeric_limits<unsigned char>::max())
        throw DatabaseError(std::string("The ") + what + " is longer than 255 bytes");
    // The layout is tag, one length byte, then the bytes; a user name "SYSDBA" gives the tag, 6
    // and the six letters.
    std::string item;
    item.push_back(static_cast<char>(tag));
    item.push_back(static_cast<char>(value.size()));
    item.append(value);
    Append(item);
    return *this;
}

ParamBlock& ParamBlock::AddInteger(unsigned char tag, std::int32_t value)
{
    std::string item;
    item.push_back(static_cast<char>(tag));
    // The length byte 4 is followed by the value, least significant byte first: 3 becomes 03 00 00
    // 00, and -1 becomes FF FF FF FF through the unsigned cast.
    item.push_back(4);
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        item.push_back(static_cast<char>((bits >> shift) & 0xFF));
    Append(item);
    return *this;
}

void ParamBlock::Append(std::string_view bytes)
{
    // The block, version byte included, must stay at most 32767 bytes because Size hands its
    // length over as a short. The check runs before appending, so a refused item leaves the block
    // as it was.
    if (bytes_.size() + bytes.size() > static_cast<std::size_t>(std::numeric_limits<short>::max()))
        throw DatabaseError("A parameter block is longer than the client library accepts");
    bytes_.append(bytes);
}

void AddPathEncoding([[maybe_unused]] ParamBlock& dpb)
{
#ifndef _WIN32
    // Connect adds this after its other items, so the flag counts against the same block limit.
    dpb.AddEmpty(isc_dpb_utf8_filename);
#endif
}

unsigned short CheckedLength(std::size_t size, std::size_t limit, const char* what)
{
    // A size equal to the limit passes; a 70000-byte SQL text against 65535 throws, naming both
    // numbers.
    if (size > limit) {
        throw DatabaseError(std::string("The ") + what + " is " + std::to_string(size)
            + " bytes long; the client library takes at most " + std::to_string(limit));
    }
    // Every caller shown passes a limit of at most 65535, so the cast keeps every bit.
    return static_cast<unsigned short>(size);
}

std::uint64_t ReadInfoValue(const char* bytes, std::size_t size)
{
    std::uint64_t value = 0;
    // Bytes are taken from the last to the first, so the first byte ends lowest: {0x10, 0x02} with
    // size 2 gives 0x0210, which is 528. At most 8 bytes are read, the width of the result.
    for (std::size_t i = std::min<std::size_t>(size, 8); i > 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i - 1]);
    return value;
}

// ---- attachment

Attachment Attachment::Attach(const ClientLibrary& library, const std::string& name, const ParamBlock& dpb)
{
    // The plain attach entry point, with no extra arguments after the DPB.
    return AttachWith(library, library.Api().isc_attach_database, name, dpb);
}

short Attachment::NameLength(const std::string& name)
{
    // The name length goes to the API as a short, so it is at most 32767 bytes.
    return static_cast<short>(CheckedLength(name.size(), std::numeric_limits<short>::max(), "database name"));
}

Attachment::~Attachment()
{
    // A zero handle means never attached or moved from; detach errors are not thrown out of a
    // destructor.
    if (handle_ != 0)
        library_->CallNoThrow(library_->Api().isc_detach_database, &handle_);
}

Attachment::Attachment(Attachment&& other) noexcept
    : library_(other.library_)
    , handle_(std::exchange(other.handle_, 0))
{
}

Attachment& Attachment::operator=(Attachment&& other) noexcept
{
    // Swapping hands this object's old handle to `other`, whose destructor then releases it.
    std::swap(library_, other.library_);
    std::swap(handle_, other.handle_);
    return *this;
}

// ---- transaction

namespace
{

// The layout isc_start_multiple reads for each database of a transaction.
struct TransactionTarget {
    isc_db_handle* database;
    int tpbLength;
    const char* tpb;
};

} // namespace

Transaction::Transaction(const Attachment& attachment, const ParamBlock& tpb)
    : library_(&attachment.Library())
{
    // isc_start_multiple takes a count and that many targets; here there is one, the attachment
    // with its TPB.
    TransactionTarget target { attachment.Handle(), tpb.Size(), tpb.Data() };
    library_->Call(
        library_->Api().isc_start_multiple, &handle_, static_cast<short>(1), static_cast<void*>(&target));
}

Transaction::~Transaction()
{
    // After a successful commit the client library has cleared the handle, so only an uncommitted
    // transaction is rolled back here.
    if (handle_ != 0)
        library_->CallNoThrow(library_->Api().isc_rollback_transaction, &handle_);
}

Transaction::Transaction(Transaction&& other) noexcept
    : library_(other.library_)
    , handle_(std::exchange(other.handle_, 0))
{
}

Transaction& Transaction::operator=(Transaction&& other) noexcept
{
    std::swap(library_, other.library_);
    std::swap(handle_, other.handle_);
    return *this;
}

void Transaction::Commit()
{
    // Errors throw; Result::Finish catches them and leaves the rollback to the destructor.
    library_->Call(library_->Api().isc_commit_transaction, &handle_);
}

// ---- descriptor areas

Sqlda::Sqlda(int capacity)
{
    // A capacity below 1 is raised to 1, so the area always has room for at least one variable.
    capacity = std::max(capacity, 1);
    // XSQLDA_LENGTH counts the header plus `capacity` XSQLVARs. The raw memory is zeroed so every
    // pointer and length starts empty, and Free releases it with the matching operator delete.
    const std::size_t size = XSQLDA_LENGTH(static_cast<std::size_t>(capacity));
    da_.reset(static_cast<XSQLDA*>(::operator new(size)));
    std::memset(da_.get(), 0, size);
    da_->version = SQLDA_VERSION1;
    da_->sqln = static_cast<ISC_SHORT>(capacity);
}

// ---- statement

Statement::Statement(const Attachment& attachment)
    : library_(&attachment.Library())
{
    // The handle is allocated on the attachment; the SQL text comes later, in Prepare.
    library_->Call(library_->Api().isc_dsql_allocate_statement, attachment.Handle(), &handle_);
}

Statement::~Statement()
{
    // DSQL_drop releases the statement handle itself, not only its cursor.
    if (handle_ != 0)
        library_->CallNoThrow(
            library_->Api().isc_dsql_free_statement, &handle_, static_cast<unsigned short>(DSQL_drop));
}

Statement::Statement(Statement&& other) noexcept
    : library_(other.library_)
    , handle_(std::exchange(other.handle_, 0))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    std::swap(library_, other.library_);
    std::swap(handle_, other.handle_);
    return *this;
}

Sqlda Statement::Prepare(const Transaction& transaction, std::string_view sql)
{
    const unsigned short length
        = CheckedLength(sql.size(), std::numeric_limits<unsigned short>::max(), "SQL text");
    // A guess of 16 columns comes first; the prepare sets sqld to the real count even when sqln is
    // smaller.
    Sqlda columns(16);
    library_->Call(library_->Api().isc_dsql_prepare, transaction.Handle(), &handle_, length, sql.data(),
        static_cast<unsigned short>(SQL_DIALECT_V6), columns.Get());
    // When the guess held, this area already describes every column. With 20 columns, Count is 20
    // against Capacity 16, so a 20-slot area is described again.
    if (columns.Count() <= columns.Capacity())
        return columns;
    Sqlda all(columns.Count());
    library_->Call(
        library_->Api().isc_dsql_describe, &handle_, static_cast<unsigned short>(SQLDA_VERSION1), all.Get());
    return all;
}

Sqlda Statement::DescribeParameters()
{
    // The same two-step sizing as Prepare, here for the input parameters.
    Sqlda parameters(16);
    library_->Call(library_->Api().isc_dsql_describe_bind, &handle_,
        static_cast<unsigned short>(SQLDA_VERSION1), parameters.Get());
    if (parameters.Count() <= parameters.Capacity())
        return parameters;
    Sqlda all(parameters.Count());
    library_->Call(library_->Api().isc_dsql_describe_bind, &handle_,
        static_cast<unsigned short>(SQLDA_VERSION1), all.Get());
    return all;
}

int Statement::Type()
{
    // One item is asked; the answer holds the item byte, a two-byte little-endian length, then the
    // value.
    const char items[] = { isc_info_sql_stmt_type };
    char answer[16] {};
    library_->Call(library_->Api().isc_dsql_sql_info, &handle_, static_cast<short>(sizeof items), items,
        static_cast<short>(sizeof answer), answer);
    if (answer[0] != isc_info_sql_stmt_type)
        throw DatabaseError("The client library did not tell the statement's type");
    const auto size = static_cast<std::size_t>(ReadInfoValue(answer + 1, 2));
    // The value length is capped to the 13 bytes left after the header; an answer of item, 04 00,
    // 01 00 00 00 gives 1.
    return static_cast<int>(ReadInfoValue(answer + 3, std::min<std::size_t>(size, sizeof answer - 3)));
}

void Statement::Execute(const Transaction& transaction, const Sqlda* parameters)
{
    // With no parameters, no input area is passed; for a select this opens the cursor that Fetch
    // reads.
    library_->Call(library_->Api().isc_dsql_execute, transaction.Handle(), &handle_,
        static_cast<unsigned short>(SQLDA_VERSION1), parameters != nullptr ? parameters->Get() : nullptr);
}

bool Statement::Fetch(const Sqlda& columns)
{
    // A returned status of 100 is the end of the cursor. Any other returned value means a row was
    // written where the area's sqldata and sqlind point.
    constexpr ISC_STATUS kEndOfCursor = 100;
    return library_->Call(library_->Api().isc_dsql_fetch, &handle_,
               static_cast<unsigned short>(SQLDA_VERSION1), columns.Get())
        != kEndOfCursor;
}

// ---- blob

Blob Blob::Open(const Attachment& attachment, const Transaction& transaction, ISC_QUAD id)
{
    // No blob parameter block is passed, so the blob is read as stored.
    return OpenWith(attachment.Library().Api().isc_open_blob2, attachment, transaction, id,
        static_cast<ISC_USHORT>(0), static_cast<const ISC_UCHAR*>(nullptr));
}

Blob::~Blob()
{
    // Cancel releases a blob that Close was not reached for, for example when a read throws
    // midway.
    if (handle_ != 0)
        library_->CallNoThrow(library_->Api().isc_cancel_blob, &handle_);
}

Blob::Blob(Blob&& other) noexcept
    : library_(other.library_)
    , handle_(std::exchange(other.handle_, 0))
    , atEnd_(other.atEnd_)
{
}

Blob& Blob::operator=(Blob&& other) noexcept
{
    std::swap(library_, other.library_);
    std::swap(handle_, other.handle_);
    std::swap(atEnd_, other.atEnd_);
    return *this;
}

std::size_t Blob::Read(char* buffer, unsigned short capacity)
{
    // A call can end with no bytes and no end, so the loop asks again; Read keeps 0 for the end
    // alone.
    while (!atEnd_) {
        unsigned short length = 0;
        // isc_segment: the segment did not fit, the rest comes next time; the bytes are data.
        const ISC_STATUS code = library_->CallAllowing({ isc_segment, isc_segstr_eof },
            library_->Api().isc_get_segment, &handle_, &length, capacity, buffer);
        // The end can come together with the bytes of the last piece; those are returned now, and
        // the next call returns 0.
        if (code == isc_segstr_eof)
            atEnd_ = true;
        if (length > 0)
            return length;
    }
    return 0;
}

std::uint64_t Blob::TotalLength()
{
    const char items[] = { isc_info_blob_total_length };
    char answer[32] {};
    library_->Call(library_->Api().isc_blob_info, &handle_, static_cast<short>(sizeof items), items,
        static_cast<short>(sizeof answer), answer);
    std::size_t at = 0;
    // Each cluster is an item byte, a two-byte length and the value. The walk stops at
    // isc_info_end, or where a cluster would run past the 32 bytes.
    while (at + 3 <= sizeof answer && answer[at] != isc_info_end) {
        const char item = answer[at];
        const auto size = static_cast<std::size_t>(ReadInfoValue(answer + at + 1, 2));
        if (at + 3 + size > sizeof answer)
            break;
        if (item == isc_info_blob_total_length)
            return ReadInfoValue(answer + at + 3, size);
        at += 3 + size;
    }
    throw DatabaseError("The client library did not tell the blob's length");
}

void Blob::Close()
{
    // Unlike the destructor's cancel, a close error throws.
    library_->Call(library_->Api().isc_close_blob, &handle_);
}

} // namespace vrtq::fb
