// HKEY_CURRENT_USER through advapi32; the ANSI calls give Windows-1252 text.
#include "platform/registry/Registry.h"

#include "platform/registry/RegistryValue.h"

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace vrtq
{
namespace
{

// Deleter for KeyHandle, so an open key is closed on reset or when the reader is destroyed.
struct KeyCloser {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};

using KeyHandle = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

} // namespace

struct RegistryReader::Impl {
    KeyHandle key;
};

RegistryReader::RegistryReader()
    : impl_(std::make_unique<Impl>())
{
}

RegistryReader::~RegistryReader() = default;

bool RegistryReader::OpenKeyReadOnly(std::string_view key)
{
    // Drops any open key first, so a failed open leaves no current key and ReadString returns
    // empty.
    CloseKey();
    const std::string keyName(key);
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    impl_->key.reset(opened);
    return true;
}

std::string RegistryReader::ReadString(std::string_view valueName)
{
    if (!impl_->key)
        return {};
    const std::string name(valueName);
    DWORD type = 0;
    DWORD size = 0;
    // A value whose type and size cannot be had reads as missing.
    if (RegQueryValueExA(impl_->key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return {};
    // The first query passes no buffer and fetches only type and byte size, so a type other than
    // text throws before any data is read.
    if (!registry::HoldsText(valueName, type, size))
        return {};

    // Sized from the first query; read then reports what the second query filled.
    std::string data(size, '\0');
    DWORD read = size;
    if (RegQueryValueExA(
            impl_->key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &read)
        != ERROR_SUCCESS)
        registry::ThrowDataUnreadable(valueName);
    // The size asked first may exceed what the ANSI text takes.
    data.resize(read < size ? read : size);
    // Checked again with the second query's type and size; a non-empty result is what makes
    // data.back() below valid.
    if (!registry::HoldsText(valueName, type, data.size()))
        return {};
    // The stored size may include the terminating NUL; only one trailing NUL is dropped, so
    // "abc\0" reads as "abc".
    if (data.back() == '\0')
        data.pop_back();
    return data;
}

void RegistryReader::CloseKey() noexcept
{
    impl_->key.reset();
}

} // namespace vrtq
