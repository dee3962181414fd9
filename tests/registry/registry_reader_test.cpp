// The registry reader on Linux: HKEY_CURRENT_USER from a Wine prefix's user.reg.
#include "platform/registry/Registry.h"

#include "UserRegFile.h"
#include "core/Error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace vrtq;

namespace
{

constexpr const char* kKey = "Software\\Tormivex\\Path";
constexpr const char* kValue = "PathFileNameBdd";
// Section header for kKey as user.reg spells it, each backslash doubled and a number after the
// closing bracket; Line() and several cases put it first so the value line lands under kKey.
constexpr const char* kSection = "[Software\\\\Tormivex\\\\Path] 1700000000\n";

// A fresh folder per test and WINEPREFIX/HOME put back afterwards.
class RegistryTest : public testing::Test
{
protected:
    // Each test gets its own folder named from suite, test and process id, so parameterized
    // instances and concurrent runs never share a user.reg; remove_all clears whatever an earlier
    // interrupted run left there.
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterized suite and test names contain '/', which would otherwise split the folder
        // name into nested directories.
        for (char& c : name) {
            if (c == '/')
                c = '-';
        }
        name += "-" + std::to_string(getpid());
        dir_ = std::filesystem::path(VRTQ_TEST_TMPDIR) / ("registry-" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Both variables are saved before setenv overwrites them; an empty optional records that
        // the variable was unset, which Restore turns back into unsetenv.
        Save("WINEPREFIX", savedPrefix_);
        Save("HOME", savedHome_);
        setenv("WINEPREFIX", Prefix().c_str(), 1);
        // The home folder is not created here, so ~/.wine exists only in tests that write
        // HomeWine().
        setenv("HOME", (dir_ / "home").c_str(), 1);
    }

    void TearDown() override
    {
        Restore("WINEPREFIX", savedPrefix_);
        Restore("HOME", savedHome_);
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Prefix() is where the reader is expected to look while WINEPREFIX is set; HomeWine() is the
    // $HOME/.wine fallback used when it is unset or empty.
    std::string Prefix() const { return (dir_ / "prefix").string(); }
    std::string HomeWine() const { return (dir_ / "home" / ".wine").string(); }

private:
    static void Save(const char* name, std::optional<std::string>& saved)
    {
        if (const char* value = std::getenv(name))
            saved = value;
    }
    static void Restore(const char* name, const std::optional<std::string>& saved)
    {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

    std::filesystem::path dir_;
    std::optional<std::string> savedPrefix_;
    std::optional<std::string> savedHome_;
};

// A fresh reader per call, so each call resolves the prefix from the environment as it is now; the
// open result is ignored because ReadString gives "" when no key is open.
std::string ReadPath()
{
    RegistryReader reader;
    reader.OpenKeyReadOnly(kKey);
    std::string text = reader.ReadString(kValue);
    reader.CloseKey();
    return text;
}

// Example: Line("dword:0000000a") gives the kSection header followed by
// "PathFileNameBdd"=dword:0000000a, one value line under kKey.
std::string Line(const std::string& data)
{
    return std::string(kSection) + "\"PathFileNameBdd\"=" + data;
}

struct StateCase {
    const char* label;
    std::optional<std::string> body; // user.reg body; none: no file at all
    // Expected return of OpenKeyReadOnly.
    bool opens;
    std::string text; // when no error
    // When set, ReadString must throw RegistryError with exactly this message, and text is not
    // checked.
    std::optional<std::string> error; // RegistryError message
};

// kBadType is expected for well-formed data of a type that is not a string, kNoData for a value
// line whose data is malformed.
const std::string kBadType = "Invalid registry data type: \"PathFileNameBdd\"";
const std::string kNoData = "Failed to get data for value \"PathFileNameBdd\"";

// Rows show the rules: only types 1 and 2 read as text, with %VAR% left unexpanded; dword, binary
// and multi-string raise kBadType unless their data is empty, which reads as ""; hex(1) data is
// UTF-16LE returned as UTF-8, one trailing NUL dropped and continuation lines joined; \x escapes
// give UTF-16 units and surrogate pairs combine; key and value names ignore case; of two lines for
// one name the later wins; malformed lines for other names or outside the key change nothing.
const StateCase kStates[] = {
    { "NoFile", std::nullopt, false, "", {} },
    { "NoKey", "[Software\\\\Tormivex] 1\n\"PathFileNameBdd\"=\"C:\\\\a.fdb\"", false, "", {} },
    { "KeyWithoutValue", std::string(kSection) + "\"Other\"=\"C:\\\\a.fdb\"", true, "", {} },
    { "EmptyString", fixtures::DatabasePathBody(""), true, "", {} },
    { "String", fixtures::DatabasePathBody("C:\\Tormivex\\BASE.FDB"), true, "C:\\Tormivex\\BASE.FDB", {} },
    { "ExpandStringUnexpanded", Line("str(2):\"%APPDATA%\\\\base.fdb\""), true, "%APPDATA%\\base.fdb", {} },
    { "BlanksKept", fixtures::DatabasePathBody("  C:\\base.fdb \t"), true, "  C:\\base.fdb \t", {} },
    { "Dword", Line("dword:0000000a"), true, "", kBadType },
    { "Binary", Line("hex:43,3a"), true, "", kBadType },
    { "MultiString", Line("str(7):\"C:\\\\a.fdb\""), true, "", kBadType },
    { "EmptyBinary", Line("hex:"), true, "", {} },
    { "EmptyDword", Line("hex(4):"), true, "", {} },
    { "HexString", Line("hex(1):43,00,3a,00,5c,00,e9,00,00,00"), true, "C:\\\xC3\xA9", {} },
    { "HexExpandString", Line("hex(2):25,00,41,00,25,00,00,00"), true, "%A%", {} },
    { "HexStringWithoutNul", Line("hex(1):41,00,42,00"), true, "AB", {} },
    { "HexStringJustNul", Line("hex(1):00,00"), true, "", {} },
    { "HexStringContinued", Line("hex(1):43,00,3a,00,\\\n  5c,00,\\\n  61,00,00,00"), true, "C:\\a", {} },
    { "Unterminated", Line("\"C:\\\\base.fdb"), true, "", kNoData },
    { "BadEscape", Line("\"C:\\base.fdb\\q\""), true, "", kNoData },
    { "OddHexDigits", Line("hex(1):43,00,3"), true, "", kNoData },
    { "MalformedDword", Line("dword:"), true, "", kNoData },
    { "MalformedLinesElsewhere",
        "garbage\n[Software\\\\Tormivex\\\\Path\n\"PathFileNameBdd\"=\"\\q\"\n" + Line("\"C:\\\\a.fdb\"\n")
            + "\"Other\"=\"\\q\n\"x\"=hex:1\n[\\q] 1\n",
        true, "C:\\a.fdb", {} },
    { "AccentedPath",
        fixtures::DatabasePathBody("/home/h\xC3\xA9l\xC3\xA8ne/Donn\xC3\xA9"
                                   "es/\xE2\x82\xAC.fdb"),
        true,
        "/home/h\xC3\xA9l\xC3\xA8ne/Donn\xC3\xA9"
        "es/\xE2\x82\xAC.fdb",
        {} },
    { "EscapesOfEveryKind", Line(R"("\x43:\\\"q\"\t\n\a\e\001\x00e9t\xe9")"), true,
        "C:\\\"q\"\t\n\a\x1B\x01\xC3\xA9t\xC3\xA9", {} },
    { "BeyondCp1252", Line(R"("a\x4e2db\xd83d\xde00c\x0100")"), true,
        "a\xE4\xB8\xAD"
        "b\xF0\x9F\x98\x80"
        "c\xC4\x80",
        {} },
    { "Utf8InFile", Line("\"\xC3\xA9\xE4\xB8\xAD\""), true, "\xC3\xA9\xE4\xB8\xAD", {} },
    { "NamesIgnoreCase", "[SOFTWARE\\\\tormivex\\\\pATH] 1\n\"pathfilenamebdd\"=\"C:\\\\a.fdb\"", true,
        "C:\\a.fdb", {} },
    { "LastOfTwoValues", Line("\"old\"\n\"PATHFILENAMEBDD\"=\"new\""), true, "new", {} },
};

class RegistryState : public RegistryTest, public testing::WithParamInterface<StateCase>
{
};

// With no body nothing is written, so the prefix folder itself does not exist; ReadString is still
// called after a failed open and must return "" without throwing.
TEST_P(RegistryState, ReadsTheValueAsTheRegistryHoldsIt)
{
    const StateCase& c = GetParam();
    if (c.body)
        fixtures::WriteUserReg(Prefix(), *c.body);

    RegistryReader reader;
    EXPECT_EQ(reader.OpenKeyReadOnly(kKey), c.opens);
    if (c.error) {
        try {
            reader.ReadString(kValue);
            // FAIL() records a failure and returns, so it runs only when ReadString returned
            // normally.
            FAIL() << "no error raised";
        } catch (const RegistryError& e) {
            EXPECT_EQ(std::string(e.what()), *c.error);
        }
    } else {
        EXPECT_EQ(reader.ReadString(kValue), c.text);
    }
}

// Labels become test names, so googletest needs them unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Registry, RegistryState, testing::ValuesIn(kStates),
    [](const auto& row) { return std::string(row.param.label); });

// An unquoted @ is the key's default value, reached by the empty name; the named value is then
// simply absent and reads as "".
TEST_F(RegistryTest, DefaultValueIsReadByTheEmptyName)
{
    fixtures::WriteUserReg(Prefix(), std::string(kSection) + "@=\"C:\\\\default.fdb\"");
    RegistryReader reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reader.ReadString(""), "C:\\default.fdb");
    EXPECT_EQ(reader.ReadString(kValue), "");
}

TEST_F(RegistryTest, WithoutWineprefixTheHomePrefixIsRead)
{
    fixtures::WriteUserReg(HomeWine(), fixtures::DatabasePathBody("C:\\home.fdb"));
    unsetenv("WINEPREFIX");
    EXPECT_EQ(ReadPath(), "C:\\home.fdb");
    // The second read shows an empty WINEPREFIX falls back to HOME like an unset one.
    setenv("WINEPREFIX", "", 1); // empty counts as unset
    EXPECT_EQ(ReadPath(), "C:\\home.fdb");
}

// Both files hold the value; the prefix one is expected, so HOME is only a fallback.
TEST_F(RegistryTest, WineprefixWinsOverHome)
{
    fixtures::WriteUserReg(HomeWine(), fixtures::DatabasePathBody("C:\\home.fdb"));
    fixtures::WriteUserReg(Prefix(), fixtures::DatabasePathBody("C:\\prefix.fdb"));
    EXPECT_EQ(ReadPath(), "C:\\prefix.fdb");
}

// With neither variable there is no folder to look in; the reader reports no key and reads ""
// instead of throwing.
TEST_F(RegistryTest, NoHomeAndNoPrefixOpensNothing)
{
    unsetenv("WINEPREFIX");
    unsetenv("HOME");
    RegistryReader reader;
    EXPECT_FALSE(reader.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reader.ReadString(kValue), "");
}

// The file lacks the registry header line, so the reader rejects it even though the section and
// value are well-formed.
TEST_F(RegistryTest, FileThatIsNoRegistryOpensNothing)
{
    std::filesystem::create_directories(Prefix());
    {
        std::ofstream file(Prefix() + "/user.reg", std::ios::binary);
        file << "[Software\\\\Tormivex\\\\Path] 1\n\"PathFileNameBdd\"=\"C:\\\\a.fdb\"\n";
    }
    RegistryReader reader;
    EXPECT_FALSE(reader.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reader.ReadString(kValue), "");

    std::filesystem::remove(Prefix() + "/user.reg");
    // The same reader is reused: a directory named user.reg also fails to open.
    std::filesystem::create_directories(Prefix() + "/user.reg"); // a folder, not a file
    EXPECT_FALSE(reader.OpenKeyReadOnly(kKey));
}

// user.reg of other kinds and sizes: only a regular file of up to 256 MiB is read.
struct FileKindCase {
    const char* label;
    // Builds whatever should sit at the user.reg path.
    void (*make)(const std::string& userReg);
    bool opens; // and reads C:\a.fdb
};

// The exact bound: AtTheSizeLimit must open and OverTheSizeLimit, one byte more, must not.
constexpr std::uintmax_t kMaxFileSize = 256u * 1024 * 1024;

// The body is written first and then extended with zero bytes by resize_file, so the value still
// reads as C:\a.fdb at the limit.
void WriteWithSize(const std::string& userReg, std::uintmax_t size)
{
    const std::filesystem::path path(userReg);
    fixtures::WriteUserReg(path.parent_path().string(), fixtures::DatabasePathBody("C:\\a.fdb"));
    std::filesystem::resize_file(path, size); // sparse: no disk taken
}

// Opening a FIFO for reading waits for a writer, so a reader that opened it would hang; a symlink
// to a regular file in another folder is followed and accepted.
const FileKindCase kFileKinds[] = {
    { "Fifo", [](const std::string& userReg) { ASSERT_EQ(mkfifo(userReg.c_str(), 0600), 0); }, false },
    { "AtTheSizeLimit", [](const std::string& userReg) { WriteWithSize(userReg, kMaxFileSize); }, true },
    { "OverTheSizeLimit", [](const std::string& userReg) { WriteWithSize(userReg, kMaxFileSize + 1); },
        false },
    { "LinkToTheFile",
        [](const std::string& userReg) {
            // WriteUserReg takes a folder; userReg + ".d" is that folder, and the link at the
            // user.reg path points into it.
            fixtures::WriteUserReg(userReg + ".d", fixtures::DatabasePathBody("C:\\a.fdb"));
            std::filesystem::create_symlink(userReg + ".d/user.reg", userReg);
        },
        true },
};

class RegistryFileKind : public RegistryTest, public testing::WithParamInterface<FileKindCase>
{
};

TEST_P(RegistryFileKind, OpensOnlyARegularFileOfBoundedSize)
{
    const FileKindCase& c = GetParam();
    std::filesystem::create_directories(Prefix());
    c.make(Prefix() + "/user.reg");

    // SIGALRM's default action ends the process after 60 seconds; alarm(0) cancels it once the
    // open returns.
    alarm(60); // a reader stuck on the FIFO ends the run instead of hanging it
    RegistryReader reader;
    EXPECT_EQ(reader.OpenKeyReadOnly(kKey), c.opens);
    alarm(0);
    EXPECT_EQ(reader.ReadString(kValue), c.opens ? "C:\\a.fdb" : "");
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryFileKind, testing::ValuesIn(kFileKinds),
    [](const auto& row) { return std::string(row.param.label); });

// The file is read at open: rewriting it later changes nothing until CloseKey and a new open, and
// after CloseKey ReadString gives "".
TEST_F(RegistryTest, FileIsReadWhenTheKeyOpens)
{
    fixtures::WriteUserReg(Prefix(), fixtures::DatabasePathBody("C:\\first.fdb"));
    RegistryReader reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
    fixtures::WriteUserReg(Prefix(), fixtures::DatabasePathBody("C:\\second.fdb"));
    EXPECT_EQ(reader.ReadString(kValue), "C:\\first.fdb");

    reader.CloseKey();
    EXPECT_EQ(reader.ReadString(kValue), "");
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reader.ReadString(kValue), "C:\\second.fdb");
}

// A failed open of another key also drops the key opened before, so reads return "".
TEST_F(RegistryTest, FailedOpenLeavesNoKeyOpen)
{
    fixtures::WriteUserReg(Prefix(), fixtures::DatabasePathBody("C:\\a.fdb"));
    RegistryReader reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
    EXPECT_FALSE(reader.OpenKeyReadOnly("Software\\Missing"));
    EXPECT_EQ(reader.ReadString(kValue), "");
}

} // namespace
