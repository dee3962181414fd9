// The Firebird client library as the database layer and the fixture builder use it:
// the loaded entry points, the status check, parameter blocks and one owner per handle.
// The only header that sees ibase.h; never included from a public header.
#pragma once

#include "Connection.h"
#include "SharedLibrary.h"

#include <ibase.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vrtq::fb
{

template <class Fn> struct EntryPoint {
    Fn fn = nullptr;
    const char* name = "";
};

// Every entry point the program calls; each is looked up by this very name.
#define VRTQ_FB_ENTRY_POINTS(X)                                                                              \
    X(isc_attach_database)                                                                                   \
    X(isc_create_database)                                                                                   \
    X(isc_detach_database)                                                                                   \
    X(isc_start_multiple)                                                                                    \
    X(isc_commit_transaction)                                                                                \
    X(isc_rollback_transaction)                                                                              \
    X(isc_dsql_allocate_statement)                                                                           \
    X(isc_dsql_free_statement)                                                                               \
    X(isc_dsql_prepare)                                                                                      \
    X(isc_dsql_describe)                                                                                     \
    X(isc_dsql_describe_bind)                                                                                \
    X(isc_dsql_sql_info)                                                                                     \
    X(isc_dsql_execute)                                                                                      \
    X(isc_dsql_fetch)                                                                                        \
    X(isc_dsql_execute_immediate)                                                                            \
    X(isc_open_blob2)                                                                                        \
    X(isc_create_blob2)                                                                                      \
    X(isc_get_segment)                                                                                       \
    X(isc_put_segment)                                                                                       \
    X(isc_blob_info)                                                                                         \
    X(isc_close_blob)                                                                                        \
    X(isc_cancel_blob)                                                                                       \
    X(isc_sqlcode)                                                                                           \
    X(fb_interpret)

struct ClientApi {
#define VRTQ_FB_DECLARE_ENTRY(name) EntryPoint<decltype(&::name)> name;
    VRTQ_FB_ENTRY_POINTS(VRTQ_FB_DECLARE_ENTRY)
#undef VRTQ_FB_DECLARE_ENTRY
};

class ClientLibrary
{
public:
    // Loads the library and every entry point; throws DatabaseError naming what is missing.
    explicit ClientLibrary(const std::string& fileName);

    const ClientApi& Api() const { return api_; }

    // Runs a status-vector entry point and throws DatabaseError when the vector holds an
    // error. Returns the call's result (isc_dsql_fetch answers 100 at the end).
    template <class Fn, class... Args> ISC_STATUS Call(const EntryPoint<Fn>& entry, Args... args) const
    {
        return CallAllowing({}, entry, args...);
    }

    // The same, except that the error codes in `allowed` are returned instead of thrown.
    template <class Fn, class... Args>
    ISC_STATUS CallAllowing(
        std::initializer_list<ISC_STATUS> allowed, const EntryPoint<Fn>& entry, Args... args) const
    {
        ISC_STATUS_ARRAY status {};
        const ISC_STATUS result = entry.fn(status, args...);
        if (HasError(status)) {
            for (const ISC_STATUS code : allowed) {
                if (status[1] == code)
                    return code;
            }
            Raise(entry.name, status);
        }
        return result;
    }

    // For releases in destructors: errors are dropped, the answer says whether it worked.
    template <class Fn, class... Args>
    bool CallNoThrow(const EntryPoint<Fn>& entry, Args... args) const noexcept
    {
        ISC_STATUS_ARRAY status {};
        entry.fn(status, args...);
        return !HasError(status);
    }

    // The one place a status vector becomes an error: the call, its SQLCODE and the engine's text.
    [[noreturn]] void Raise(const char* call, const ISC_STATUS* status) const;

private:
    static bool HasError(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

    SharedLibrary library_;
    ClientApi api_;
};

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
    static Attachment Create(const ClientLibrary& library, const std::string& name, const ParamBlock& dpb);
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
    // Makes a new blob; its id is written to `id`.
    static Blob Create(const Attachment& attachment, const Transaction& transaction, ISC_QUAD& id);
    ~Blob();
    Blob(Blob&& other) noexcept;
    Blob& operator=(Blob&& other) noexcept;
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    // Fills `buffer` with the next bytes; 0 only at the end of the blob.
    std::size_t Read(char* buffer, unsigned short capacity);
    void Write(std::string_view bytes);
    std::uint64_t TotalLength();
    void Close();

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

namespace vrtq
{

struct Connection::Impl {
    explicit Impl(const std::string& clientLibrary)
        : library(clientLibrary)
    {
    }
    fb::ClientLibrary library;
    std::unique_ptr<fb::Attachment> attachment;
    std::vector<fb::OpenQuery*> openQueries;
};

} // namespace vrtq
