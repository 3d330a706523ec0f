#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The "ANSI code page" of the system's files: Windows-1252. The five bytes that code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value and back, as
// Windows itself converts them; characters outside the code page become '?'.
namespace Ansi {

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);

} // namespace Ansi
