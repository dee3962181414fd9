#include "SharedLibrary.h"

#include "core/Error.h"

#include <windows.h>

#include <utility>

namespace vrtq::fb
{

SharedLibrary::SharedLibrary(const std::string& fileName)
{
    HMODULE module = ::LoadLibraryA(fileName.c_str());
    if (module == nullptr) {
        throw DatabaseError("Cannot load the Firebird client library \"" + fileName + "\" (error "
            + std::to_string(::GetLastError()) + ")");
    }
    // Pinned: the client keeps threads of its own that must not lose their code
    // when the last handle is closed.
    HMODULE pinned = nullptr;
    ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, fileName.c_str(), &pinned);
    handle_ = module;
}

SharedLibrary::~SharedLibrary()
{
    if (handle_ != nullptr)
        ::FreeLibrary(static_cast<HMODULE>(handle_));
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr))
{
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    std::swap(handle_, other.handle_);
    return *this;
}

SharedLibrary::Symbol SharedLibrary::Find(const char* name) const
{
    // FARPROC to void(*)() first: the one function-pointer cast the compiler takes
    // without a warning.
    return reinterpret_cast<Symbol>(
        reinterpret_cast<void (*)()>(::GetProcAddress(static_cast<HMODULE>(handle_), name)));
}

} // namespace vrtq::fb
