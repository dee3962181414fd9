// Connection: the client library loaded by name at connect time, the attach by the
// whole database text, and every failure a DatabaseError.
#include "HostFixture.h"

#include "core/Error.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace vrtq::testing
{
namespace
{

using ::testing::HasSubstr;
using ::testing::Not;

// Checks that Connection refuses bad settings with a DatabaseError and works with good ones. Each
// ConnectFailure case edits a copy of the suite database's settings through `change`, and
// ThrowsDatabaseErrorAndStaysClosed expects the error text to contain `message` and the connection
// to stay unusable afterwards. ConnectTest uses the suite's fixture file for a connect, reconnect
// and query round trip, and PasswordSettingTest sets ISC_PASSWORD, clears it, then restores it.
struct ConnectFailure {
    const char* name;
    std::function<void(ConnectionSettings&)> change;
    std::string message; // part of the error's text; may be empty
    friend void PrintTo(const ConnectFailure& c, std::ostream* os) { *os << c.name; }
};

class ConnectFailureTest : public HostDatabaseTest, public ::testing::WithParamInterface<ConnectFailure>
{
};

TEST_P(ConnectFailureTest, ThrowsDatabaseErrorAndStaysClosed)
{
    // Written for every case, though only NotADatabase points at it: a file that exists but holds
    // plain text, so that attach fails on the content rather than on a missing path.
    std::ofstream(TempPath("not-a-database")) << "just text\n";
    ConnectionSettings settings = SettingsFor(Path());
    // The case edits only this copy; the suite's shared connection and its settings stay
    // untouched.
    GetParam().change(settings);
    Connection connection(settings);
    try {
        connection.Connect();
        FAIL() << "Connect did not fail";
    } catch (const DatabaseError& error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
        // The 300-character password of PasswordTooLong must not be echoed back in the error text.
        EXPECT_THAT(error.what(), Not(HasSubstr(std::string(300, 'p'))));
    }
    EXPECT_FALSE(connection.Connected());
    // Nothing is left to query through.
    ReadOnlyQuery query(connection);
    query.SetSql("select 1 from rdb$database");
    // A failed Connect must leave nothing attached, so a query on this connection fails too.
    EXPECT_THROW(query.Open(), DatabaseError);
    std::filesystem::remove(TempPath("not-a-database"));
}

const std::string kTmp = VRTQ_TEST_TMPDIR;

// EmptyPath and ServerThatDoesNotAnswer expect only "SQLCODE" in the text; the two library cases
// expect the library's name or the missing entry point's quoted name.
INSTANTIATE_TEST_SUITE_P(Settings, ConnectFailureTest,
    ::testing::Values(ConnectFailure { "MissingLibrary",
                          [](ConnectionSettings& s) { s.clientLibrary = "libvrtq-no-such-client.so.2"; },
                          "libvrtq-no-such-client.so.2" },
        ConnectFailure { "LibraryWithoutEntryPoints",
            [](ConnectionSettings& s) { s.clientLibrary = "libm.so.6"; }, "\"isc_attach_database\"" },
        ConnectFailure { "EmptyPath", [](ConnectionSettings& s) { s.database.clear(); }, "SQLCODE" },
        ConnectFailure { "NoSuchFile", [](ConnectionSettings& s) { s.database = kTmp + "/no-such-file.fdb"; },
            "no-such-file.fdb" },
        ConnectFailure { "NotADatabase",
            [](ConnectionSettings& s) { s.database = TempPath("not-a-database"); }, "not-a-database" },
        ConnectFailure { "NoSuchFolder",
            [](ConnectionSettings& s) { s.database = kTmp + "/no-such-folder/host.fdb"; }, "no-such-folder" },
        ConnectFailure { "ServerThatDoesNotAnswer",
            [](ConnectionSettings& s) { s.database = "localhost/1:" + s.database; }, "SQLCODE" },
        ConnectFailure {
            "OtherProtocol", [](ConnectionSettings& s) { s.protocol = "postgresql"; }, "postgresql" },
        ConnectFailure { "PasswordTooLong", [](ConnectionSettings& s) { s.password = std::string(300, 'p'); },
            "password" },
        ConnectFailure { "ReadWrite", [](ConnectionSettings& s) { s.readOnly = false; }, "read-only" }),
    CaseName {});

class ConnectTest : public HostDatabaseTest
{
};

TEST_F(ConnectTest, GoodPathConnectsAndReconnects)
{
    Connection connection(SettingsFor(Path()));
    EXPECT_FALSE(connection.Connected());
    connection.Connect();
    EXPECT_TRUE(connection.Connected());
    connection.Connect(); // already open: nothing changes
    EXPECT_TRUE(connection.Connected());
    connection.Disconnect();
    EXPECT_FALSE(connection.Connected());
    // Reconnecting after Disconnect must give a working attach, shown by reading dossier 1 of the
    // standard content.
    connection.Connect();
    ReadOnlyQuery query(connection);
    query.SetSql("select nom_dossier from dossier where cle_dossier = 1");
    query.Open();
    EXPECT_EQ(query.FieldByName("nom_dossier").AsString(), "Alpha");
}

TEST(PasswordSettingTest, ComesFromIscPasswordElseTheStockOne)
{
    const char* saved = std::getenv("ISC_PASSWORD");
    // Copied at once, since the setenv below may invalidate the pointer getenv returned.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("ISC_PASSWORD", "s3cret", 1);
    EXPECT_EQ(PasswordSetting(), "s3cret");
    // Read where the program starts, not by every settings object.
    EXPECT_EQ(ConnectionSettings {}.password, "");
    ::unsetenv("ISC_PASSWORD");
    EXPECT_EQ(PasswordSetting(), "masterkey");
    // If the variable was unset at the start it stays unset here, as unsetenv left it.
    if (saved != nullptr)
        ::setenv("ISC_PASSWORD", savedValue.c_str(), 1);
}

} // namespace
} // namespace vrtq::testing
