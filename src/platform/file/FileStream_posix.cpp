#include "platform/file/FileStream.h"

#include "core/Error.h"
#include "platform/file/WriteBuffer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrtq
{

namespace
{

constexpr std::size_t BufferSize = 64 * 1024;

class UniqueFd
{
public:
    explicit UniqueFd(int fd)
        : fd_(fd)
    {
    }
    ~UniqueFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

template <typename Call> int RetryOnInterrupt(Call call)
{
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

int OpenForExport(const std::string& name)
{
    return RetryOnInterrupt([&] { return ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666); });
}

// write() may take fewer bytes than asked; the rest follows until all is written.
void WriteAll(int fd, const char* bytes, std::size_t size)
{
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

} // namespace

struct FileStream::Impl {
    explicit Impl(int fd)
        : file(fd)
    {
    }

    auto Sink() const
    {
        return [fd = file.Get()](const char* bytes, std::size_t size) { WriteAll(fd, bytes, size); };
    }

    UniqueFd file;
    detail::WriteBuffer buffer { BufferSize };
};

FileStream::FileStream(const std::string& name)
{
    // The C library would stop at a NUL and create another file than the one named.
    if (name.find('\0') != std::string::npos)
        throw FileCreateError(name);

    UniqueFd file(OpenForExport(name));
    if (!file.IsOpen())
        throw FileCreateError(name);

    // The lock comes before the file is emptied, so a file another process holds is left intact.
    if (RetryOnInterrupt([&] { return ::flock(file.Get(), LOCK_EX | LOCK_NB); }) != 0)
        throw FileCreateError(name);

    struct stat info {
    };
    if (::fstat(file.Get(), &info) != 0)
        throw FileCreateError(name);
    // Devices cannot be cut and need not be.
    if (S_ISREG(info.st_mode) && RetryOnInterrupt([&] { return ::ftruncate(file.Get(), 0); }) != 0)
        throw FileCreateError(name);

    impl_ = std::make_unique<Impl>(file.Release()).release();
}

FileStream::~FileStream()
{
    // Bytes already handed over belong in the file even when an error ends the export.
    if (impl_->file.IsOpen() && !impl_->buffer.Failed()) {
        try {
            impl_->buffer.Flush(impl_->Sink());
        } catch (...) {
        }
    }
    delete impl_;
}

void FileStream::Write(const void* data, std::size_t size)
{
    if (!impl_->file.IsOpen())
        throw WriteError();
    impl_->buffer.Write(static_cast<const char*>(data), size, impl_->Sink());
}

void FileStream::Close()
{
    if (!impl_->file.IsOpen())
        return;
    bool flushed = true;
    try {
        impl_->buffer.Flush(impl_->Sink());
    } catch (const WriteError&) {
        flushed = false;
    }
    // Linux releases the descriptor even when close() reports EINTR, so it is not retried.
    const int closed = ::close(impl_->file.Release());
    if (!flushed || (closed != 0 && errno != EINTR))
        throw WriteError();
}

} // namespace vrtq
