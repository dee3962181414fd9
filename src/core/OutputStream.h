// A sequential byte sink: the export file, a memory buffer in tests.
#pragma once

#include <cstddef>
#include <string>

namespace vrtq
{

class OutputStream
{
public:
    virtual ~OutputStream() = default;
    // Writes all `size` bytes or throws WriteError.
    virtual void Write(const void* data, std::size_t size) = 0;
};

// Collects everything written; used for staging and in tests.
class MemoryOutputStream final : public OutputStream
{
public:
    void Write(const void* data, std::size_t size) override
    {
        bytes_.append(static_cast<const char*>(data), size);
    }
    const std::string& Bytes() const { return bytes_; }
    void Clear() { bytes_.clear(); }

private:
    std::string bytes_;
};

} // namespace vrtq
