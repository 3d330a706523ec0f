#pragma once

#include "common/text/AnsiCodec.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>

// Writes a receivables export as the ERP does: Windows-1252, CR LF, a header dated `date`, then
// `records` records of that date and one closing empty line. False when the file cannot be written.
inline bool writeReceivablesExport(const QString& path, const QDate& date, int records) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray day = date.toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
    QByteArray chunk = day + "|LOJA X\r\n";
    for (int n = 1; n <= records; ++n) {
        chunk += day + "|CLIENTE NOME " + QByteArray::number(n) + "|150,00|BOLETO|123|456|BANCO|1|" +
                 Ansi::encode(u"(11) 98765-4321") + "\r\n";
        if (chunk.size() > (1 << 20)) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    chunk += "\r\n";
    return file.write(chunk) == chunk.size() && file.flush();
}
