// The text of a Wine prefix's user.reg, the file that holds HKEY_CURRENT_USER.
// Pure parsing: the caller reads the file; nothing here touches the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrtq::winereg
{

// One value of a key as the file stores it.
struct Value {
    std::u16string name; // empty for the default value ("@")
    bool readable = false; // false when the line cannot be read: bad escape, odd hex digits...
    std::uint32_t type = 0;
    std::string data; // the stored bytes; strings are UTF-16LE with their terminating NUL
};

struct Key {
    // One value a name (letter case ignored): the last the file gives, where the name first stood.
    std::vector<Value> values;
};

// Parses a user.reg text and gathers the values of the key at `path`, relative to
// HKEY_CURRENT_USER with components separated by '\'. nullopt when the text is no
// Wine registry file or holds no such key (neither its section nor one below it).
std::optional<Key> ReadKey(std::string_view fileText, std::u16string_view path);

// The value named `name` (the last the file gives), letter case ignored; nullptr when there is none.
const Value* FindValue(const Key& key, std::u16string_view name);

// A string value's data as UTF-16: one terminating NUL dropped, an odd last byte ignored.
std::u16string DataAsUtf16(std::string_view data);

} // namespace vrtq::winereg
