#include "platform/file/FileStream.h"

#include "core/Error.h"
#include "platform/file/FileHandle.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vrtq
{

namespace
{

constexpr std::size_t BufferSize = 64 * 1024;

// Small writes are gathered into one system call; a write at least as large
// as the buffer goes straight to the file. After the first failure everything
// is refused, so the file keeps a prefix of what was asked and never a gap.
class WriteBuffer
{
public:
    explicit WriteBuffer(std::size_t capacity)
        : data_(capacity)
    {
    }

    void Write(const char* bytes, std::size_t size, const detail::FileHandle& file)
    {
        if (failed_)
            throw WriteError();
        if (size <= data_.size() - used_) {
            Append(bytes, size);
            return;
        }
        Flush(file);
        if (size >= data_.size())
            Pass(bytes, size, file);
        else
            Append(bytes, size);
    }

    void Flush(const detail::FileHandle& file)
    {
        if (failed_)
            throw WriteError();
        const std::size_t pending = used_;
        used_ = 0;
        if (pending > 0)
            Pass(data_.data(), pending, file);
    }

    bool Failed() const { return failed_; }

private:
    void Append(const char* bytes, std::size_t size)
    {
        if (size > 0)
            std::memcpy(data_.data() + used_, bytes, size);
        used_ += size;
    }

    void Pass(const char* bytes, std::size_t size, const detail::FileHandle& file)
    {
        try {
            file.Write(bytes, size);
        } catch (...) {
            failed_ = true;
            throw;
        }
    }

    std::vector<char> data_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

} // namespace

struct FileStream::Impl {
    explicit Impl(detail::FileHandle handle)
        : file(std::move(handle))
    {
    }

    detail::FileHandle file;
    WriteBuffer buffer { BufferSize };
};

FileStream::FileStream(const std::string& name)
{
    // The system calls would stop at a NUL and create another file than the one named.
    if (name.find('\0') != std::string::npos)
        throw FileCreateError(name);

    impl_ = std::make_unique<Impl>(detail::OpenExclusiveEmpty(name)).release();
}

FileStream::~FileStream()
{
    // Bytes already handed over belong in the file even when an error ends the export.
    if (impl_->file.IsOpen() && !impl_->buffer.Failed()) {
        try {
            impl_->buffer.Flush(impl_->file);
        } catch (...) {
        }
    }
    delete impl_;
}

void FileStream::Write(const void* data, std::size_t size)
{
    if (!impl_->file.IsOpen())
        throw WriteError();
    impl_->buffer.Write(static_cast<const char*>(data), size, impl_->file);
}

void FileStream::Close()
{
    if (!impl_->file.IsOpen())
        return;
    bool flushed = true;
    try {
        impl_->buffer.Flush(impl_->file);
    } catch (const WriteError&) {
        flushed = false;
    }
    const bool closed = impl_->file.Close();
    if (!flushed || !closed)
        throw WriteError();
}

} // namespace vrtq
