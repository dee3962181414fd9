// The export file: created or emptied, written front to back, no sharing.
#pragma once

#include "core/OutputStream.h"

#include <string>

namespace vrtq
{

class FileStream final : public OutputStream
{
public:
    // Creates the file, or empties an existing one, after taking it for this process
    // alone. Throws FileCreateError(name) when that cannot be done.
    explicit FileStream(const std::string& name);
    ~FileStream() override; // closes without reporting; call Close() to see errors
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Throws WriteError when the file system does not take every byte.
    void Write(const void* data, std::size_t size) override;
    // Flushes and closes; throws WriteError.
    void Close();

private:
    struct Impl;
    Impl* impl_; // owned; a raw pointer keeps the header free of platform types
};

} // namespace vrtq
