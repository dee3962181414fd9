// The one pair of conversions between the program's Windows-1252 byte strings and Qt's text.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vrtq
{

QString ToQString(std::string_view cp1252);
std::string FromQString(const QString& text);

} // namespace vrtq
