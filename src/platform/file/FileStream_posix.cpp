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
    const int fd = RetryOnInterrupt([&] { return ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666); });
    if (fd < 0)
        throw FileCreateError(name);
    FileHandle file(fd);

    // The lock comes before the file is emptied, so a file another process holds is left intact.
    if (RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0)
        throw FileCreateError(name);

    struct stat info {
    };
    if (::fstat(fd, &info) != 0)
        throw FileCreateError(name);
    // Devices cannot be cut and need not be.
    if (S_ISREG(info.st_mode) && RetryOnInterrupt([&] { return ::ftruncate(fd, 0); }) != 0)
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
