#include "SharedLibrary.h"

#include <dlfcn.h>

namespace vrtq::fb
{

void* SharedLibrary::Load(const std::string& fileName, std::string& reason)
{
    // RTLD_NODELETE: the embedded engine starts threads of its own inside the client
    // library, so the code stays mapped after the last handle is closed.
    void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        if (error != nullptr)
            reason = std::string(": ") + error;
    }
    return handle;
}

void SharedLibrary::Unload(void* handle) noexcept
{
    ::dlclose(handle);
}

SharedLibrary::Symbol SharedLibrary::Find(const char* name) const
{
    return reinterpret_cast<Symbol>(::dlsym(handle_, name));
}

} // namespace vrtq::fb
