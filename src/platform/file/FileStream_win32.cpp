#include "platform/file/FileHandle.h"

#include "core/Error.h"

#include <algorithm>
#include <cstddef>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace vrtq::detail
{

namespace
{

// WriteFile takes a DWORD count; larger writes go in pieces of this size.
constexpr std::size_t MaxChunk = 1u << 30;

HANDLE ToHandle(NativeFile file)
{
    return reinterpret_cast<HANDLE>(file);
}

} // namespace

FileHandle OpenExclusiveEmpty(const std::string& name)
{
    // No sharing: nobody else may read or write the file while the export holds it.
    const HANDLE handle = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw FileCreateError(name);
    return FileHandle(reinterpret_cast<NativeFile>(handle));
}

void WriteAll(NativeFile file, const char* bytes, std::size_t size)
{
    const HANDLE handle = ToHandle(file);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min(size, MaxChunk));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0)
            throw WriteError();
        bytes += written;
        size -= written;
    }
}

bool CloseFile(NativeFile file) noexcept
{
    return ::CloseHandle(ToHandle(file)) != 0;
}

} // namespace vrtq::detail
