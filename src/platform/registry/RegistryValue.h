// How a registry value reads as text, shared by the Windows and the Wine backends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vrtq::registry
{

// Value types as the registry numbers them.
inline constexpr std::uint32_t kTypeString = 1; // REG_SZ
inline constexpr std::uint32_t kTypeExpandString = 2; // REG_EXPAND_SZ

// True when the value's data is to be read as text; false when it is empty (the
// empty text). Throws RegistryError "Invalid registry data type: "NAME"" for a
// value of another type that holds data.
bool HoldsText(std::string_view valueName, std::uint32_t type, std::size_t dataSize);

// Throws RegistryError "Failed to get data for value "NAME"".
[[noreturn]] void ThrowDataUnreadable(std::string_view valueName);

} // namespace vrtq::registry
