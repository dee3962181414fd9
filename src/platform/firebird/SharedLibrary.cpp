/*
 * Owns one loaded library handle: the constructor loads it or throws, the destructor unloads only
 * a non-null handle, and a move passes the handle on.
 */
#include "SharedLibrary.h"

#include "core/Error.h"

#include <utility>

namespace vrtq::fb
{

SharedLibrary::SharedLibrary(const std::string& fileName)
{
    std::string reason;
    handle_ = Load(fileName, reason);
    if (handle_ == nullptr)
        throw DatabaseError("Cannot load the Firebird client library \"" + fileName + "\"" + reason);
}

SharedLibrary::~SharedLibrary()
{
    if (handle_ != nullptr)
        Unload(handle_);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr))
{
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    // Swapping hands the old handle to other, which unloads it when it is destroyed.
    std::swap(handle_, other.handle_);
    return *this;
}

} // namespace vrtq::fb
