// A shared library opened by name; the calls that differ live in one file per platform.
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
    // The calls each platform makes in its own way. Load gives nullptr on failure, with
    // the system's reason worded to follow the file name in the message.
    static void* Load(const std::string& fileName, std::string& reason);
    static void Unload(void* handle) noexcept;

    void* handle_ = nullptr;
};

} // namespace vrtq::fb
