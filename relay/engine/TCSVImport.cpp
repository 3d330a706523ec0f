/*
 * Turns separator-delimited text into named columns and rows of values. The text is given
 * directly, or read from a file that is capped in size and decoded by its byte-order mark. Both
 * entry points pass the lines to importLines. importLines drops any earlier result, checks the
 * header and fits each row to the header's width. A failed import leaves the records empty.
 */
#include "relay/engine/TCSVImport.h"

#include "common/text/TextEncoding.h"
#include "relay/engine/EngineLog.h"

#include <QFile>

namespace {

// Only leading blanks go, so a header name keeps any trailing spaces: " id" is stored as "id", but
// "id " stays "id " and fieldIndex("id") will not find it.
QString trimStart(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
}

// The header is a handful of names and the rows a handful of short values; a file larger than this is
// not one of ours.
constexpr qint64 kMaxFileBytes = 16LL * 1024 * 1024;

} // namespace

qsizetype TCSVRegistros::fieldIndex(const QString& name) const {
    for (qsizetype i = 0; i < Fields.size(); ++i) {
        if (Fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TCSVImport::ImportarCSV_viaTexto(const QString& PConteudo) {
    return importLines(splitLines(PConteudo));
}

bool TCSVImport::ImportarCSV_viaArquivo(const QString& PArquivo) {
    // Cleared here as well, so that a file that cannot be opened, or is too large, leaves no rows
    // from an earlier import.
    m_registros.clear();
    QFile file(PArquivo);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcEngine).noquote() << "CSV file" << PArquivo << "unreadable:" << file.errorString();
        return false;
    }
    if (file.size() > kMaxFileBytes) {
        qCWarning(lcEngine).noquote() << "CSV file" << PArquivo << "too large";
        return false;
    }
    return importLines(splitLines(decodeWithByteOrderMark(file.readAll()).text));
}

bool TCSVImport::importLines(const QStringList& lines) {
    // An empty separator is refused, because splitting on it would not give columns.
    m_registros.clear();
    if (lines.isEmpty() || Separador.isEmpty())
        return false;

    QStringList fields;
    for (const QString& raw : lines.first().split(Separador)) {
        // The name is cut to kColumnWidth before the repeat check, so two names that share their
        // first 100 characters count as repeated and the header fails.
        const QString name = trimStart(raw).left(TCSVRegistros::kColumnWidth);
        if (name.isEmpty() || fields.contains(name, Qt::CaseInsensitive)) {
            qCWarning(lcEngine).noquote()
                << "CSV header has an empty or repeated column name:" << lines.first();
            return false;
        }
        fields.append(name);
    }

    QList<QStringList> rows;
    rows.reserve(lines.size() - 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting keeps empty fields, so ";;" yields an empty value in its place.
        const QStringList values = lines.at(i).split(Separador);
        QStringList row;
        row.reserve(fields.size());
        // Rows take exactly the header's width. With header "a;b", the line "1;2;3" gives
        // ["1","2"] and the line "1" gives ["1",""].
        for (qsizetype c = 0; c < fields.size(); ++c)
            row.append(c < values.size() ? values.at(c).trimmed().left(TCSVRegistros::kColumnWidth)
                                         : QString());
        rows.append(row);
    }
    // Fields and Rows are assigned only after the whole text has been read, so a header failure
    // above never leaves half a result.
    m_registros.Fields = fields;
    m_registros.Rows = rows;
    return true;
}
