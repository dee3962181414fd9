// HKEY_CURRENT_USER as a Wine prefix keeps it: the text file user.reg.
#include "platform/registry/Registry.h"

#include "core/Cp1252.h"
#include "core/Utf8.h"
#include "platform/registry/RegistryValue.h"
#include "platform/registry/WineRegFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace vrtq
{
namespace
{

// Far above any real user.reg; keeps a hostile file from exhausting memory.
constexpr std::uintmax_t kMaxFileSize = 256u * 1024 * 1024;

std::optional<std::filesystem::path> UserRegPath()
{
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix != nullptr && *prefix != '\0')
        return std::filesystem::path(prefix) / "user.reg";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".wine" / "user.reg";
    return std::nullopt;
}

// The whole file, or nullopt when it is missing, no regular file, too big or unreadable.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileSize)
        return std::nullopt;

    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (file.bad())
        return std::nullopt;
    return text;
}

} // namespace

struct RegistryReader::Impl {
    std::optional<winereg::Key> key;
};

RegistryReader::RegistryReader()
    : impl_(std::make_unique<Impl>())
{
}

RegistryReader::~RegistryReader() = default;

bool RegistryReader::OpenKeyReadOnly(std::string_view key)
{
    CloseKey();
    const auto path = UserRegPath();
    if (!path)
        return false;
    const auto text = ReadWholeFile(*path);
    if (!text)
        return false;
    impl_->key = winereg::ReadKey(*text, cp1252::ToUtf16(key));
    return impl_->key.has_value();
}

std::string RegistryReader::ReadString(std::string_view valueName)
{
    if (!impl_->key)
        return {};
    const winereg::Value* value = winereg::FindValue(*impl_->key, cp1252::ToUtf16(valueName));
    if (value == nullptr)
        return {};
    if (!value->readable)
        registry::ThrowDataUnreadable(valueName);
    if (!registry::HoldsText(valueName, value->type, value->data.size()))
        return {};
    // A path on Linux is UTF-8, whatever the database's texts are.
    return utf8::FromUtf16(winereg::DataAsUtf16(value->data));
}

void RegistryReader::CloseKey() noexcept
{
    impl_->key.reset();
}

} // namespace vrtq
