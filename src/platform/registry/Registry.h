// Read-only access to string values under HKEY_CURRENT_USER.
// Windows reads the registry itself; Linux reads the Wine prefix's user.reg
// ($WINEPREFIX, or ~/.wine when it is unset).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vrtq
{

class RegistryReader
{
public:
    RegistryReader();
    ~RegistryReader();
    RegistryReader(const RegistryReader&) = delete;
    RegistryReader& operator=(const RegistryReader&) = delete;

    // Opens a key of HKEY_CURRENT_USER ("Software\Tormivex\Path") for reading.
    // On failure the reader has no current key.
    bool OpenKeyReadOnly(std::string_view key);

    // The value's text as the system encodes paths: UTF-8 on Linux, the ANSI code page on
    // Windows. Empty when there is no current key, no such value, or no data. A string or
    // expandable string is returned whole, unexpanded.
    // Throws RegistryError "Invalid registry data type: "NAME"" for another type that
    // holds data, and "Failed to get data for value "NAME"" when the data cannot be read.
    std::string ReadString(std::string_view valueName);

    void CloseKey() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vrtq
