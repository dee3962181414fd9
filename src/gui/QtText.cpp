#include "gui/QtText.h"

#include "core/Cp1252.h"

#include <QFile>

namespace vrtq
{

QString ToQString(std::string_view cp1252)
{
    const std::u16string utf16 = cp1252::ToUtf16(cp1252);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

std::string FromQString(const QString& text)
{
    return cp1252::FromUtf16(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

// Qt's own file-name encoding is the system's: UTF-8 on Linux, the ANSI code page on Windows.
QString NativeToQString(std::string_view native)
{
    return QFile::decodeName(QByteArray(native.data(), static_cast<qsizetype>(native.size())));
}

std::string NativeFromQString(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

} // namespace vrtq
