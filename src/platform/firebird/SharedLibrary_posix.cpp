#include "SharedLibrary.h"

#include "core/Error.h"

#include <dlfcn.h>

#include <utility>

namespace vrtq::fb
{

SharedLibrary::SharedLibrary(const std::string& fileName)
{
    // RTLD_NODELETE: the embedded engine starts threads of its own inside the client
    // library, so the code stays mapped after the last handle is closed.
    handle_ = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_ == nullptr) {
        const char* reason = ::dlerror();
        throw DatabaseError("Cannot load the Firebird client library \"" + fileName + "\""
            + (reason != nullptr ? std::string(": ") + reason : std::string()));
    }
}

SharedLibrary::~SharedLibrary()
{
    if (handle_ != nullptr)
        ::dlclose(handle_);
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
    return reinterpret_cast<Symbol>(::dlsym(handle_, name));
}

} // namespace vrtq::fb
