// The Firebird client library as the database layer and the fixture builder load it:
// its entry points and the status check around each call.
// Private to the layer (and the fixture builder): it sees ibase.h, so never include it
// from a public header.
#pragma once

#include "SharedLibrary.h"

#include <ibase.h>

#include <initializer_list>
#include <string>

namespace vrtq::fb
{

template <class Fn> struct EntryPoint {
    Fn fn = nullptr;
    const char* name = "";
};

// Every entry point the program calls, and no other; each is looked up by this very name.
// The fixture builder's writes are looked up apart, with Resolve.
#define VRTQ_FB_ENTRY_POINTS(X)                                                                              \
    X(isc_attach_database)                                                                                   \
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
    X(isc_open_blob2)                                                                                        \
    X(isc_get_segment)                                                                                       \
    X(isc_blob_info)                                                                                         \
    X(isc_close_blob)                                                                                        \
    X(isc_cancel_blob)                                                                                       \
    X(isc_sqlcode)                                                                                           \
    X(fb_interpret)

// One member of an entry-point table, typed as ibase.h declares the call.
#define VRTQ_FB_DECLARE_ENTRY(name) ::vrtq::fb::EntryPoint<decltype(&::name)> name;

struct ClientApi {
    VRTQ_FB_ENTRY_POINTS(VRTQ_FB_DECLARE_ENTRY)
};

class ClientLibrary
{
public:
    // Loads the library and every entry point of the table; throws DatabaseError naming
    // what is missing.
    explicit ClientLibrary(const std::string& fileName);

    const ClientApi& Api() const { return api_; }

    // Looks up an entry point the table leaves out, by the same rules.
    template <class Fn> void Resolve(EntryPoint<Fn>& entry, const char* name) const
    {
        entry.fn = reinterpret_cast<Fn>(Require(name));
        entry.name = name;
    }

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
    // Never nullptr: a missing entry point throws.
    SharedLibrary::Symbol Require(const char* name) const;

    std::string fileName_;
    SharedLibrary library_;
    ClientApi api_;
};

} // namespace vrtq::fb
