#include "platform/file/FileHandle.h"

#include "core/Error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrtq::detail
{

namespace
{

template <typename Call> int RetryOnInterrupt(Call call)
{
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

int ToDescriptor(NativeFile file)
{
    return static_cast<int>(file);
}

} // namespace

FileHandle OpenExclusiveEmpty(const std::string& name)
{
    // O_NONBLOCK so that opening a FIFO or a device cannot wait; O_NOCTTY so that a
    // terminal named as the file does not become ours.
    const int fd = RetryOnInterrupt(
        [&] { return ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666); });
    if (fd < 0)
        throw FileCreateError(name);
    FileHandle file(fd);

    // Checked on the open descriptor, so the file judged is the file written. A FIFO, a
    // socket or a device would swallow the export or block it.
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw FileCreateError(name);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw FileCreateError(name);

    // The locks come before the file is emptied, so a file another process holds is left
    // intact. Programs lock with flock or with record locks, which do not see each other;
    // both kinds are taken. Closing the descriptor releases both.
    if (RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0)
        throw FileCreateError(name);
    struct flock wholeFile {
    };
    // A length of 0 reaches past the end, however far the file grows; an open file
    // description lock wants a pid of 0.
    wholeFile.l_type = F_WRLCK;
    wholeFile.l_whence = SEEK_SET;
    wholeFile.l_start = 0;
    wholeFile.l_len = 0;
    wholeFile.l_pid = 0;
    if (RetryOnInterrupt([&] { return ::fcntl(fd, F_OFD_SETLK, &wholeFile); }) != 0)
        throw FileCreateError(name);

    if (RetryOnInterrupt([&] { return ::ftruncate(fd, 0); }) != 0)
        throw FileCreateError(name);

    return file;
}

// write() may take fewer bytes than asked; the rest follows until all is written.
void WriteAll(NativeFile file, const char* bytes, std::size_t size)
{
    const int fd = ToDescriptor(file);
    while (size > 0) {
        const std::size_t chunk = std::min<std::size_t>(size, SSIZE_MAX);
        const ssize_t written = ::write(fd, bytes, chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw WriteError();
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

bool CloseFile(NativeFile file) noexcept
{
    // Linux releases the descriptor even when close() reports EINTR, so it is not retried.
    return ::close(ToDescriptor(file)) == 0 || errno == EINTR;
}

} // namespace vrtq::detail
