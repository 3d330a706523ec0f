/*
 * Exports a table model as semicolon-separated CSV. The header row comes from the horizontal
 * header data, then one line per model row. Lines end in CRLF, and a UTF-8 byte order mark comes
 * first.
 */
#include "notifier/history/HistoryCsv.h"

#include <QString>

namespace {

QString field(QString value) {
    // Values starting with =, +, -, @, tab or CR get a leading apostrophe, so a spreadsheet reads
    // them as text.
    if (!value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front()))
        value.prepend(u'\'');
    // Quoting is added only when needed, and inner quotes are doubled: a"b;c becomes "a""b;c".
    if (!value.contains(u';') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    value.replace(u'"', QStringLiteral("\"\""));
    return u'"' + value + u'"';
}

} // namespace

QByteArray historyCsv(const QAbstractItemModel& rows) {
    QString text;
    const int columns = rows.columnCount();
    const auto line = [&](const auto& valueAt) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                text += u';';
            text += field(valueAt(c));
        }
        text += QStringLiteral("\r\n");
    };
    line([&](int c) { return rows.headerData(c, Qt::Horizontal).toString(); });
    for (int r = 0; r < rows.rowCount(); ++r)
        line([&](int c) { return rows.index(r, c).data().toString(); });
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}
