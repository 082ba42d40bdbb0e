#pragma once

#include <QChar>
#include <QString>

#include <string_view>

namespace report {

// The character a Windows-1252 byte prints as: its own, but a space for a
// control character (C0, DEL, and the C1 controls the five unassigned bytes
// decode to), so that measuring and drawing agree.
QChar printableChar(unsigned char byte);

// The printable text of Windows-1252 bytes.
QString decodePrintable(std::string_view bytes);

}  // namespace report
