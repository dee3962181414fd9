// The export file on disk: creation, replacement, locking, and what a failure leaves.
#include "FakeDataSet.h"

#include "OtherProcess.h"
#include "core/Error.h"
#include "export/export_file.h"
#include "platform/file/FileStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vrtq;
using namespace vrtq::test;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
namespace fs = std::filesystem;

namespace
{

const FakeRow Example { .dicOrigine = "AB", .dateTexte = "2009", .cat = 3, .titre = "T", .texte = "x" };
const std::string ExampleBytes = FromHex("02 00 00 00 41 42  04 00 00 00 32 30 30 39  03 00 00 00"
                                         "  01 00 00 00 54  01 00 00 00 78  00 00 00 00");

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Caps the size of the files this process writes. SIGXFSZ is ignored, so a write past
// the cap fails instead of ending the process. Gives the hard limit, to lift the cap.
rlim_t LimitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit fileSize {};
    ::getrlimit(RLIMIT_FSIZE, &fileSize);
    fileSize.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    return fileSize.rlim_max;
}

bool RecordLock(int fd, short type, off_t start, off_t length)
{
    struct flock range {
    };
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    return ::fcntl(fd, F_SETLK, &range) == 0;
}

// A fresh folder per test under the build's temporary folder.
class ExportToDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir_ = fs::path(VRTQ_TEST_TMPDIR) / "export" / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    std::string In(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

} // namespace

TEST_F(ExportToDisk, OneRowGivesExactlyOneRecord)
{
    FakeDataSet query({ Example });
    WriteExportFile(query, In("dico.txt"));

    EXPECT_EQ(ToHex(ReadFile(dir_ / "dico.vrtq")), ToHex(ExampleBytes));
    EXPECT_FALSE(fs::exists(dir_ / "dico.txt"));
    EXPECT_TRUE(query.Eof());
}

TEST_F(ExportToDisk, AnExistingFileIsReplacedWhole)
{
    struct Case {
        const char* name;
        bool existing;
        std::vector<FakeRow> rows;
        std::string expected;
    };
    const Case cases[] = {
        { "longer file, one record", true, { Example }, ExampleBytes },
        { "longer file, query at its end", true, {}, "" },
        { "no file, query at its end", false, {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ / "dico.vrtq");
        if (c.existing)
            WriteFile(dir_ / "dico.vrtq", std::string(1000, 'z'));
        FakeDataSet query(c.rows);

        WriteExportFile(query, In("dico"));

        ASSERT_TRUE(fs::is_regular_file(dir_ / "dico.vrtq"));
        EXPECT_EQ(ToHex(ReadFile(dir_ / "dico.vrtq")), ToHex(c.expected));
    }
}

// Nothing is caught: the error reaches the caller and the file keeps every byte
// handed over before it, buffered or not.
TEST_F(ExportToDisk, AnErrorLeavesTheRecordsBeforeItAndThePartWritten)
{
    FakeRow failing = Example;
    failing.failingColumn = "hi_image";
    FakeDataSet query({ Example, failing, Example });

    EXPECT_THAT([&] { WriteExportFile(query, In("dico")); },
        ThrowsMessage<DatabaseError>(StrEq("Cannot read hi_image")));
    EXPECT_EQ(ToHex(ReadFile(dir_ / "dico.vrtq")), ToHex(ExampleBytes + ExampleBytes.substr(0, 28)));
}

struct UncreatableCase {
    const char* name;
    std::string fileNameText; // relative to the test's folder
    void (*prepare)(const fs::path& dir); // may be null
    bool needsNonRoot;
};

void PrintTo(const UncreatableCase& c, std::ostream* os)
{
    *os << c.name;
}

class Uncreatable : public ExportToDisk, public ::testing::WithParamInterface<UncreatableCase>
{
};

TEST_P(Uncreatable, IsRefusedWithTheOutputName)
{
    const UncreatableCase& c = GetParam();
    if (c.prepare)
        c.prepare(dir_);
    std::vector<std::pair<fs::path, std::string>> before;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
        before.emplace_back(entry.path(), entry.is_regular_file() ? ReadFile(entry.path()) : "");

    FakeDataSet query({ Example });
    const std::string text = In(c.fileNameText);
    // A name with a NUL is shown up to it, still inside its quotes.
    const std::string name = ExportFileNameFor(text);
    const std::string expected = "Unable to create file \"" + name.substr(0, name.find('\0')) + "\"";
    // Root may write anywhere: those cases try as an ordinary user.
    const bool asUser = c.needsNonRoot && ::geteuid() == 0;
    const auto refused = [&] {
        if (asUser && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return false;
        try {
            WriteExportFile(query, text);
            std::cerr << "no error" << std::endl;
            return false;
        } catch (const FileCreateError& e) {
            if (e.what() != expected)
                std::cerr << "error: " << e.what() << std::endl;
            return e.what() == expected && !query.Eof();
        }
    };
    // In a child process, so that an export that blocks on a FIFO fails instead of hanging.
    EXPECT_TRUE(TrueInChild(refused))
        << "no error, or not the expected message" << (asUser ? " as an ordinary user" : "");

    std::vector<std::pair<fs::path, std::string>> after;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
        after.emplace_back(entry.path(), entry.is_regular_file() ? ReadFile(entry.path()) : "");
    EXPECT_EQ(after, before) << "the folder changed";
}

// bind() takes a short path only, so the socket is bound by its name inside the folder.
void BindSocket(const fs::path& dir)
{
    const bool bound = TrueInChild([&] {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "dico.vrtq");
        const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        return socket.Get() >= 0 && ::chdir(dir.c_str()) == 0
            && ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    });
    if (!bound)
        throw std::runtime_error("cannot bind a socket in " + dir.string());
}

INSTANTIATE_TEST_SUITE_P(Names, Uncreatable,
    ::testing::Values(UncreatableCase { "MissingFolder", "missing/dico", nullptr, false },
        UncreatableCase { "NameOfAFolder", "dico",
            [](const fs::path& dir) { fs::create_directory(dir / "dico.vrtq"); }, false },
        // A NUL would cut the name short and create "di" instead.
        UncreatableCase { "NulInName", std::string("di\0co", 5), nullptr, false },
        UncreatableCase { "ReadOnlyFile", "dico",
            [](const fs::path& dir) {
                WriteFile(dir / "dico.vrtq", "old");
                fs::permissions(dir / "dico.vrtq", fs::perms::owner_read | fs::perms::group_read);
            },
            true },
        UncreatableCase { "ReadOnlyFolder", "dico",
            [](const fs::path& dir) { fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec); },
            true },
        // Opened for writing, a FIFO would take the bytes and lose them, or block once full.
        UncreatableCase { "Fifo", "dico",
            [](const fs::path& dir) {
                if (::mkfifo((dir / "dico.vrtq").c_str(), 0666) != 0)
                    throw std::system_error(errno, std::generic_category(), "mkfifo");
            },
            false },
        UncreatableCase { "Socket", "dico", BindSocket, false },
        UncreatableCase { "CharacterDevice", "dico",
            [](const fs::path& dir) { fs::create_symlink("/dev/null", dir / "dico.vrtq"); }, false }),
    [](const auto& param) { return param.param.name; });

struct LockCase {
    const char* name;
    bool (*lock)(int fd);
};

void PrintTo(const LockCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExportToAHeldFile : public ExportToDisk, public ::testing::WithParamInterface<LockCase>
{
};

TEST_P(ExportToAHeldFile, IsRefusedAndLeftIntactUntilReleased)
{
    WriteFile(dir_ / "dico.vrtq", "old bytes");
    LockingProcess other(dir_ / "dico.vrtq", GetParam().lock);
    ASSERT_TRUE(other.Holds());

    FakeDataSet query({ Example });
    EXPECT_THAT([&] { WriteExportFile(query, In("dico")); },
        ThrowsMessage<FileCreateError>(StrEq("Unable to create file \"" + In("dico.vrtq") + "\"")));
    EXPECT_EQ(ReadFile(dir_ / "dico.vrtq"), "old bytes");

    other.Release();
    FakeDataSet again({ Example });
    WriteExportFile(again, In("dico"));
    EXPECT_EQ(ToHex(ReadFile(dir_ / "dico.vrtq")), ToHex(ExampleBytes));
}

INSTANTIATE_TEST_SUITE_P(Locks, ExportToAHeldFile,
    ::testing::Values(LockCase { "Flock", [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; } },
        LockCase { "Lockf", [](int fd) { return ::lockf(fd, F_TLOCK, 0) == 0; } },
        LockCase { "RecordReadLock", [](int fd) { return RecordLock(fd, F_RDLCK, 0, 0); } },
        // A lock on a few bytes in the middle still holds the file.
        LockCase { "RecordWriteLockOnAFewBytes", [](int fd) { return RecordLock(fd, F_WRLCK, 4, 2); } }),
    [](const auto& param) { return param.param.name; });

TEST_F(ExportToDisk, AnOpenExportFileIsNotOpenedAgain)
{
    {
        FileStream first(In("dico.vrtq"));
        EXPECT_THROW(FileStream second(In("dico.vrtq")), FileCreateError);
        first.Write("abc", 3);
        first.Close();
        EXPECT_THROW(first.Write("d", 1), WriteError);
    }
    EXPECT_EQ(ReadFile(dir_ / "dico.vrtq"), "abc");
}

// A disk that takes no more bytes, made by a file size limit of 0 in a child process.
// The error comes from the last flush for a small export, and from the write itself for
// an image larger than the buffer, before the rows after it are read.
TEST_F(ExportToDisk, AFullDiskIsAWriteError)
{
    FakeRow bigImage = Example;
    bigImage.image = Pattern(200000);
    struct Case {
        const char* name;
        std::vector<FakeRow> rows;
        bool readToTheEnd;
    };
    const Case cases[] = {
        { "small export", { Example }, true },
        { "image larger than the buffer", { bigImage, Example }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = [&] {
            LimitFileSize(0);
            FakeDataSet query(c.rows);
            try {
                WriteExportFile(query, In("dico"));
            } catch (const WriteError& e) {
                std::cerr << e.what() << std::endl;
                std::_Exit(
                    std::string(e.what()) == "Stream write error" && query.Eof() == c.readToTheEnd ? 0 : 1);
            }
            std::_Exit(2);
        };
        EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ExportToDisk, BufferedWritesReachTheFileInOrder)
{
    struct Case {
        const char* name;
        std::vector<std::size_t> writes;
    };
    const Case cases[] = {
        { "small writes", std::vector<std::size_t>(20000, 7) },
        { "one large write", { 300000 } },
        { "around the buffer size", { 65535, 1, 65536, 3, 65533, 70000, 0, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t total = 0;
        for (const std::size_t size : c.writes)
            total += size;
        const std::string data = Pattern(total);

        FileStream file(In("out.bin"));
        std::size_t at = 0;
        for (const std::size_t size : c.writes) {
            file.Write(data.data() + at, size);
            at += size;
        }
        file.Close();
        EXPECT_TRUE(ReadFile(dir_ / "out.bin") == data);
    }
}

// A file size limit makes write() stop part-way, then fail. The file must hold
// exactly the bytes up to the limit, and nothing more once the limit is lifted.
TEST_F(ExportToDisk, AWriteStoppedPartWayLeavesAPrefixAndNoGap)
{
    const std::size_t limit = 100123;
    const std::string data = Pattern(300000);
    const std::string name = In("out.bin");

    auto child = [&] {
        const rlim_t hard = LimitFileSize(limit);

        int faults = 0;
        FileStream file(name);
        try {
            const std::size_t sizes[] = { 1000, 70000, 7 };
            for (std::size_t at = 0, i = 0; at < data.size(); ++i) {
                const std::size_t size = std::min(sizes[i % 3], data.size() - at);
                file.Write(data.data() + at, size);
                at += size;
            }
            faults |= 1;
        } catch (const WriteError&) {
        }
        LimitFileSize(hard);
        try {
            file.Write(data.data(), 10);
            faults |= 2;
        } catch (const WriteError&) {
        }
        try {
            file.Close();
            faults |= 4;
        } catch (const WriteError&) {
        }
        std::_Exit(faults);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(ReadFile(name) == data.substr(0, limit)) << "size " << fs::file_size(name);
}
