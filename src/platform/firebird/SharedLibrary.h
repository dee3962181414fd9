// A shared library opened by name, one file per platform behind it.
#pragma once

#include <string>

namespace vrtq::fb
{

class SharedLibrary
{
public:
    // Throws DatabaseError naming the file when it cannot be loaded.
    explicit SharedLibrary(const std::string& fileName);
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    using Symbol = void (*)();
    // The exported function of that name, or nullptr when there is none.
    Symbol Find(const char* name) const;

private:
    void* handle_ = nullptr;
};

} // namespace vrtq::fb
