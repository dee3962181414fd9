#include "SharedLibrary.h"

#include <windows.h>

namespace vrtq::fb
{

void* SharedLibrary::Load(const std::string& fileName, std::string& reason)
{
    HMODULE module = ::LoadLibraryA(fileName.c_str());
    if (module == nullptr) {
        reason = " (error " + std::to_string(::GetLastError()) + ")";
        return nullptr;
    }
    // Pinned: the client keeps threads of its own that must not lose their code
    // when the last handle is closed.
    HMODULE pinned = nullptr;
    ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, fileName.c_str(), &pinned);
    return module;
}

void SharedLibrary::Unload(void* handle) noexcept
{
    ::FreeLibrary(static_cast<HMODULE>(handle));
}

SharedLibrary::Symbol SharedLibrary::Find(const char* name) const
{
    // FARPROC to void(*)() first: the one function-pointer cast the compiler takes
    // without a warning.
    return reinterpret_cast<Symbol>(
        reinterpret_cast<void (*)()>(::GetProcAddress(static_cast<HMODULE>(handle_), name)));
}

} // namespace vrtq::fb
