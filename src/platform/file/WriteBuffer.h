// The write buffer behind FileStream, shared by the platform back ends.
// Small writes are gathered into one system call; a write at least as large
// as the buffer goes straight to the file. After the first failure everything
// is refused, so the file keeps a prefix of what was asked and never a gap.
#pragma once

#include "core/Error.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace vrtq::detail
{

class WriteBuffer
{
public:
    explicit WriteBuffer(std::size_t capacity)
        : data_(capacity)
    {
    }

    // sink(const char*, std::size_t) writes every byte it is given or throws WriteError.
    template <typename Sink> void Write(const char* bytes, std::size_t size, Sink&& sink)
    {
        if (failed_)
            throw WriteError();
        if (size <= data_.size() - used_) {
            Append(bytes, size);
            return;
        }
        Flush(sink);
        if (size >= data_.size())
            Pass(bytes, size, sink);
        else
            Append(bytes, size);
    }

    template <typename Sink> void Flush(Sink&& sink)
    {
        if (failed_)
            throw WriteError();
        const std::size_t pending = used_;
        used_ = 0;
        if (pending > 0)
            Pass(data_.data(), pending, sink);
    }

    bool Failed() const { return failed_; }

private:
    void Append(const char* bytes, std::size_t size)
    {
        if (size > 0)
            std::memcpy(data_.data() + used_, bytes, size);
        used_ += size;
    }

    template <typename Sink> void Pass(const char* bytes, std::size_t size, Sink& sink)
    {
        try {
            sink(bytes, size);
        } catch (...) {
            failed_ = true;
            throw;
        }
    }

    std::vector<char> data_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

} // namespace vrtq::detail
