/*
 * Holds the rules both registry backends share: empty data reads as empty text, other value types
 * holding data throw, and unreadable data throws by value name.
 */
#include "platform/registry/RegistryValue.h"

#include "core/Error.h"

#include <string>

namespace vrtq::registry
{

bool HoldsText(std::string_view valueName, std::uint32_t type, std::size_t dataSize)
{
    // Tested before the type, so an empty value of any type reads as empty text.
    if (dataSize == 0)
        return false;
    if (type != kTypeString && type != kTypeExpandString)
        throw RegistryError("Invalid registry data type: \"" + std::string(valueName) + "\"");
    return true;
}

void ThrowDataUnreadable(std::string_view valueName)
{
    throw RegistryError("Failed to get data for value \"" + std::string(valueName) + "\"");
}

} // namespace vrtq::registry
