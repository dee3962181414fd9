// The few file calls the platforms make in their own way, and the one owner of an
// open file. FileStream holds the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace vrtq::detail
{

// A descriptor or a HANDLE, kept as an integer so no platform header spreads.
using NativeFile = std::intptr_t;

// Writes every byte, in as many calls as the system needs. Throws WriteError.
void WriteAll(NativeFile file, const char* bytes, std::size_t size);
// Gives the file back to the system; false when it reports that the close failed.
bool CloseFile(NativeFile file) noexcept;

// Owns one open file and closes it, unreported, unless Close() came first.
class FileHandle
{
public:
    explicit FileHandle(NativeFile file)
        : file_(file)
        , open_(true)
    {
    }
    ~FileHandle()
    {
        if (open_)
            static_cast<void>(CloseFile(file_));
    }
    FileHandle(FileHandle&& other) noexcept
        : file_(other.file_)
        , open_(std::exchange(other.open_, false))
    {
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsOpen() const { return open_; }
    void Write(const char* bytes, std::size_t size) const { WriteAll(file_, bytes, size); }
    // False when the system reports that the close failed; the file is released either way.
    bool Close() noexcept { return !std::exchange(open_, false) || CloseFile(file_); }

private:
    NativeFile file_;
    bool open_;
};

// Takes the file for this process alone, creating it if needed, then empties it.
// Throws FileCreateError(name) when that cannot be done.
FileHandle OpenExclusiveEmpty(const std::string& name);

} // namespace vrtq::detail
