// The conversions between the program's byte strings and Qt's text, at the window's edge.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vrtq
{

// Texts of the database and the program's own captions: Windows-1252.
QString ToQString(std::string_view cp1252);
std::string FromQString(const QString& text);

// Texts of the system: paths and error messages, in the encoding the file system takes
// (UTF-8 on Linux, the ANSI code page on Windows).
QString NativeToQString(std::string_view native);
std::string NativeFromQString(const QString& text);

} // namespace vrtq
