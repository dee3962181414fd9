// Parameter blocks and one owner per handle of the client library: attachment,
// transaction, statement and blob. Private to the layer, like ClientLibrary.h.
#pragma once

#include "ClientLibrary.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vrtq::fb
{

// A database or transaction parameter block, built item by item with its limits checked.
class ParamBlock
{
public:
    explicit ParamBlock(unsigned char version);
    // A TPB flag: the tag alone.
    ParamBlock& AddFlag(unsigned char tag);
    // A DPB item without a value: the tag and a zero length.
    ParamBlock& AddEmpty(unsigned char tag);
    // `what` names the value in the error raised when it does not fit; the value is never shown.
    ParamBlock& AddString(unsigned char tag, std::string_view value, const char* what);
    ParamBlock& AddInteger(unsigned char tag, std::int32_t value);

    const char* Data() const { return bytes_.data(); }
    short Size() const { return static_cast<short>(bytes_.size()); }

private:
    void Append(std::string_view bytes);
    std::string bytes_;
};

// Says how the database name is encoded: UTF-8 on Linux, as the file system takes it;
// Windows keeps the ANSI code page, the engine's default.
void AddPathEncoding(ParamBlock& dpb);

// The length of a text the API takes as a 16-bit count; throws DatabaseError when too long.
unsigned short CheckedLength(std::size_t size, std::size_t limit, const char* what);

class Attachment
{
public:
    static Attachment Attach(const ClientLibrary& library, const std::string& name, const ParamBlock& dpb);
    // Attaches through `call`, which takes the name, the handle and the DPB as
    // isc_attach_database does, then `extra`: how the fixture builder creates a database.
    template <class Fn, class... Extra>
    static Attachment AttachWith(const ClientLibrary& library, const EntryPoint<Fn>& call,
        const std::string& name, const ParamBlock& dpb, Extra... extra)
    {
        Attachment attachment(library);
        library.Call(
            call, NameLength(name), name.data(), &attachment.handle_, dpb.Size(), dpb.Data(), extra...);
        return attachment;
    }
    ~Attachment();
    Attachment(Attachment&& other) noexcept;
    Attachment& operator=(Attachment&& other) noexcept;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    isc_db_handle* Handle() const { return &handle_; }
    const ClientLibrary& Library() const { return *library_; }

private:
    explicit Attachment(const ClientLibrary& library)
        : library_(&library)
    {
    }
    static short NameLength(const std::string& name);
    const ClientLibrary* library_;
    mutable isc_db_handle handle_ = 0;
};

// Rolled back by the destructor unless committed first.
class Transaction
{
public:
    Transaction(const Attachment& attachment, const ParamBlock& tpb);
    ~Transaction();
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();
    isc_tr_handle* Handle() const { return &handle_; }

private:
    const ClientLibrary* library_;
    mutable isc_tr_handle handle_ = 0;
};

// An XSQLDA with room for `capacity` columns or parameters.
class Sqlda
{
public:
    explicit Sqlda(int capacity);
    XSQLDA* Get() const { return da_.get(); }
    int Count() const { return da_->sqld; }
    int Capacity() const { return da_->sqln; }
    XSQLVAR& Var(int index) const { return da_->sqlvar[index]; }

private:
    struct Free {
        void operator()(XSQLDA* da) const noexcept { ::operator delete(da); }
    };
    std::unique_ptr<XSQLDA, Free> da_;
};

class Statement
{
public:
    explicit Statement(const Attachment& attachment);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepares in SQL dialect 3 and returns the described columns.
    Sqlda Prepare(const Transaction& transaction, std::string_view sql);
    Sqlda DescribeParameters();
    // isc_info_sql_stmt_select and its relatives.
    int Type();
    void Execute(const Transaction& transaction, const Sqlda* parameters);
    // False at the end of the result.
    bool Fetch(const Sqlda& columns);

private:
    const ClientLibrary* library_;
    mutable isc_stmt_handle handle_ = 0;
};

class Blob
{
public:
    static Blob Open(const Attachment& attachment, const Transaction& transaction, ISC_QUAD id);
    // Opens through `call`, which takes the handles and the id as isc_open_blob2 does, then
    // `extra`: how the fixture builder creates a blob (the new id lands in `id`).
    template <class Fn, class... Extra>
    static Blob OpenWith(const EntryPoint<Fn>& call, const Attachment& attachment,
        const Transaction& transaction, ISC_QUAD& id, Extra... extra)
    {
        Blob blob(attachment.Library());
        blob.library_->Call(call, attachment.Handle(), transaction.Handle(), &blob.handle_, &id, extra...);
        return blob;
    }
    ~Blob();
    Blob(Blob&& other) noexcept;
    Blob& operator=(Blob&& other) noexcept;
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    // Fills `buffer` with the next bytes; 0 only at the end of the blob.
    std::size_t Read(char* buffer, unsigned short capacity);
    std::uint64_t TotalLength();
    void Close();
    isc_blob_handle* Handle() const { return &handle_; }

private:
    explicit Blob(const ClientLibrary& library)
        : library_(&library)
    {
    }
    const ClientLibrary* library_;
    mutable isc_blob_handle handle_ = 0;
    bool atEnd_ = false;
};

// A value of an info buffer: `size` little-endian bytes.
std::uint64_t ReadInfoValue(const char* bytes, std::size_t size);

// Queries that hold handles on the attachment, closed before it goes away.
class OpenQuery
{
public:
    virtual void CloseFromConnection() noexcept = 0;

protected:
    ~OpenQuery() = default;
};

} // namespace vrtq::fb
