// HKEY_CURRENT_USER as a Wine prefix keeps it: the text file user.reg.
#include "platform/registry/Registry.h"

#include "core/Cp1252.h"
#include "core/Utf8.h"
#include "platform/registry/RegistryValue.h"
#include "platform/registry/WineRegFile.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrtq
{
namespace
{

// Far above any real user.reg; keeps a hostile file from exhausting memory.
constexpr std::size_t kMaxFileSize = 256u * 1024 * 1024;

// Owns a file descriptor and closes it.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }

private:
    int fd_;
};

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
// The checks are made on the opened file, so nothing can be swapped in after them.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.Get() < 0)
        return std::nullopt;
    struct stat info {
    };
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0
        || static_cast<std::uintmax_t>(info.st_size) > kMaxFileSize)
        return std::nullopt;

    // One byte more than the size shows a file that grew meanwhile; it may, up to the cap.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == text.size()) {
            if (filled > kMaxFileSize)
                return std::nullopt;
            text.resize(std::min(std::max<std::size_t>(filled * 2, 4096), kMaxFileSize + 1));
        }
        const ssize_t got = ::read(file.Get(), text.data() + filled, text.size() - filled);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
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
