// The process settings: a UTF-8 character type whatever locale the environment names, and
// the system's end requests handed over instead of ending the process, also once the client
// library, which installs a shutdown handler of its own, is loaded.
#include "../firebird/HostFixture.h"
#include "platform/process/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace vrtq
{
namespace
{

// Sets the locale variables for one case and puts the caller's back afterwards.
class LocaleEnvironment
{
public:
    static constexpr const char* kNames[] = { "LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE" };

    explicit LocaleEnvironment(const std::map<std::string, std::string>& values)
    {
        for (const char* name : kNames) {
            if (const char* value = std::getenv(name))
                saved_[name] = value;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~LocaleEnvironment()
    {
        for (const char* name : kNames) {
            const auto found = saved_.find(name);
            if (found == saved_.end())
                ::unsetenv(name);
            else
                ::setenv(name, found->second.c_str(), 1);
        }
        UseUtf8CharacterType();
    }

private:
    std::map<std::string, std::string> saved_;
};

TEST(UseUtf8CharacterType, GivesAUtf8CharacterTypeAndKeepsOneTheEnvironmentNames)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        const char* characterType;
    };
    const Case cases[] = {
        { "no locale variables at all", {}, "C.UTF-8" },
        { "LC_ALL=C", { { "LC_ALL", "C" }, { "LANG", "C.UTF-8" } }, "C.UTF-8" },
        { "LANG=POSIX", { { "LANG", "POSIX" } }, "C.UTF-8" },
        { "a Latin-1 locale, not installed", { { "LANG", "fr_FR.ISO-8859-1" } }, "C.UTF-8" },
        { "LANG=C.UTF-8 is kept", { { "LANG", "C.UTF-8" } }, "C.UTF-8" },
        { "LC_CTYPE=C.utf8 is kept as named", { { "LC_CTYPE", "C.utf8" } }, "C.utf8" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LocaleEnvironment environment(c.environment);
        std::setlocale(LC_CTYPE, "C");
        UseUtf8CharacterType();
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), c.characterType);
        EXPECT_STREQ(::nl_langinfo(CODESET), "UTF-8");
    }
}

bool Readable(int fd)
{
    pollfd entry { fd, POLLIN, 0 };
    return ::poll(&entry, 1, 0) == 1;
}

TEST(EndRequests, EachEndSignalWaitsForTheEventLoop)
{
    EndRequests requests;
    ASSERT_GE(requests.Descriptor(), 0);
    EXPECT_FALSE(requests.Take());
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(::kill(::getpid(), signal), 0); // the process is still here afterwards
        EXPECT_TRUE(Readable(requests.Descriptor()));
        EXPECT_TRUE(requests.Take());
        EXPECT_FALSE(Readable(requests.Descriptor()));
        EXPECT_FALSE(requests.Take());
    }
}

// The client library installs handlers on its first call that shut its engine down on
// SIGINT and SIGTERM; the window's connection would then be gone under it.
TEST(EndRequests, TheClientLibraryDoesNotShutTheDatabaseDownOnASignal)
{
    EndRequests requests;
    const std::string path = testing::TempPath("end-requests");
    {
        auto db = fixtures::FixtureDb::Create(path);
        db.AddDossiers({ { 5, "Essai" } });
        db.Close();
    }
    Connection connection(testing::SettingsFor(path));
    connection.Connect();
    for (const int signal : { SIGINT, SIGTERM }) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(::kill(::getpid(), signal), 0);
        // Time for the library's shutdown thread to act, if it were woken.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(requests.Take());
        ReadOnlyQuery query(connection);
        query.SetSql("select nom_dossier from dossier");
        query.SetParams({});
        ASSERT_NO_THROW(query.Open());
        EXPECT_EQ(query.FieldByName("nom_dossier").AsString(), "Essai");
    }
    connection.Disconnect();
    std::filesystem::remove(path);
}

// Last: it leaves SIGHUP ignored for the rest of the process.
TEST(EndRequests, AHangupIgnoredAtStartStaysIgnored)
{
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, nullptr), 0);
    EndRequests requests;
    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    EXPECT_FALSE(requests.Take());
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    EXPECT_TRUE(requests.Take());
}

} // namespace
} // namespace vrtq
