// The one database connection of the program, over the Firebird client library,
// which is loaded by name when Connect runs.
#pragma once

#include <memory>
#include <string>

namespace vrtq
{

// "libfbclient.so.2" here, "gds32.dll" on Windows.
extern const char* const kDefaultClientLibrary;

// The database user's password: ISC_PASSWORD when set, else the stock "masterkey".
std::string PasswordSetting();

struct ConnectionSettings {
    std::string protocol = "interbase-6";
    std::string database; // used whole as the attach name
    std::string user = "SYSDBA";
    std::string password; // the program fills in PasswordSetting() once, at start
    bool readOnly = true; // the only kind offered: Connect refuses false
    std::string clientLibrary = kDefaultClientLibrary;
};

class Connection
{
public:
    explicit Connection(ConnectionSettings settings = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ConnectionSettings& Settings() { return settings_; }
    const ConnectionSettings& Settings() const { return settings_; }

    // Loads the client library and attaches (SQL dialect 3, no character set).
    // Any failure throws DatabaseError, as do settings that are not read-only.
    void Connect();
    bool Connected() const;
    void Disconnect() noexcept;

private:
    // The attachment, for the queries alone; throws DatabaseError when not connected.
    friend class ReadOnlyQuery;
    struct Impl;
    Impl& Handle() const;

    ConnectionSettings settings_;
    std::unique_ptr<Impl> impl_;
};

} // namespace vrtq
