#include "platform/file/FileStream.h"

#include "core/Error.h"
#include "platform/file/WriteBuffer.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace vrtq
{

namespace
{

constexpr std::size_t BufferSize = 64 * 1024;
// WriteFile takes a DWORD count; larger writes go in pieces of this size.
constexpr std::size_t MaxChunk = 1u << 30;

class UniqueHandle
{
public:
    explicit UniqueHandle(HANDLE handle)
        : handle_(handle)
    {
    }
    ~UniqueHandle()
    {
        if (IsOpen())
            ::CloseHandle(handle_);
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const { return handle_; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_;
};

void WriteAll(HANDLE file, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min(size, MaxChunk));
        DWORD written = 0;
        if (!::WriteFile(file, bytes, chunk, &written, nullptr) || written == 0)
            throw WriteError();
        bytes += written;
        size -= written;
    }
}

} // namespace

struct FileStream::Impl {
    explicit Impl(HANDLE handle)
        : file(handle)
    {
    }

    auto Sink() const
    {
        return [handle = file.Get()](const char* bytes, std::size_t size) { WriteAll(handle, bytes, size); };
    }

    UniqueHandle file;
    detail::WriteBuffer buffer { BufferSize };
};

FileStream::FileStream(const std::string& name)
{
    // The API would stop at a NUL and create another file than the one named.
    if (name.find('\0') != std::string::npos)
        throw FileCreateError(name);

    // No sharing: nobody else may read or write the file while the export holds it.
    UniqueHandle file(::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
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
    const bool closed = ::CloseHandle(impl_->file.Release()) != 0;
    if (!flushed || !closed)
        throw WriteError();
}

} // namespace vrtq
