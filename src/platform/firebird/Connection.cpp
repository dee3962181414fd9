#include "Connection.h"

#include "ConnectionImpl.h"
#include "core/Error.h"

#include <cstdlib>
#include <utility>

namespace vrtq
{

#ifdef _WIN32
const char* const kDefaultClientLibrary = "gds32.dll";
#else
const char* const kDefaultClientLibrary = "libfbclient.so.2";
#endif

std::string PasswordSetting()
{
    const char* fromEnvironment = std::getenv("ISC_PASSWORD");
    return fromEnvironment != nullptr ? fromEnvironment : "masterkey";
}

Connection::Connection(ConnectionSettings settings)
    : settings_(std::move(settings))
{
}

Connection::~Connection()
{
    Disconnect();
}

void Connection::Connect()
{
    if (impl_)
        return;
    if (settings_.protocol != "interbase-6")
        throw DatabaseError("Unknown database protocol \"" + settings_.protocol + "\"");
    // Queries and transactions here only read: a connection that may write cannot be given.
    if (!settings_.readOnly)
        throw DatabaseError("Only a read-only database connection is offered");

    // The attach takes the name up to a NUL; another database than the one named could open.
    if (settings_.database.find('\0') != std::string::npos)
        throw DatabaseError("The database path holds a NUL character");

    auto impl = std::make_unique<Impl>(settings_.clientLibrary);
    // No lc_ctype: texts come back as the bytes the database holds. No garbage collection:
    // reading the host program's database must not make the engine rewrite its pages.
    fb::ParamBlock dpb(isc_dpb_version1);
    dpb.AddString(isc_dpb_user_name, settings_.user, "user name")
        .AddString(isc_dpb_password, settings_.password, "password")
        .AddInteger(isc_dpb_sql_dialect, SQL_DIALECT_V6)
        .AddEmpty(isc_dpb_no_garbage_collect);
    fb::AddPathEncoding(dpb);
    impl->attachment
        = std::make_unique<fb::Attachment>(fb::Attachment::Attach(impl->library, settings_.database, dpb));
    impl_ = std::move(impl);
}

bool Connection::Connected() const
{
    return impl_ != nullptr;
}

void Connection::Disconnect() noexcept
{
    if (!impl_)
        return;
    // Closing a query takes it off the list.
    while (!impl_->openQueries.empty())
        impl_->openQueries.back()->CloseFromConnection();
    impl_.reset();
}

Connection::Impl& Connection::Handle() const
{
    if (!impl_)
        throw DatabaseError("The database is not connected");
    return *impl_;
}

} // namespace vrtq
