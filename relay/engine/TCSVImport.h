#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The rows of an import: text columns named by the header line, each row holding one value per
// column in the same order.
struct TCSVRegistros {
    // Values are kept to this many characters, the width of every text column.
    static constexpr int kColumnWidth = 100;

    QStringList Fields;
    QList<QStringList> Rows;

    // The position of the column `name` (letter case ignored), or -1.
    qsizetype fieldIndex(const QString& name) const;
    bool isEmpty() const { return Rows.isEmpty(); }
    void clear() {
        Fields.clear();
        Rows.clear();
    }
};

// Reads separator-delimited text whose first line names the columns. Used for the version header of
// the injected script.
class TCSVImport {
public:
    // Line 1 names the columns (blanks before a name are ignored); every further line is one row,
    // trimmed values given to the columns by position, values past the last column dropped and
    // missing ones left empty. Fails, leaving no rows, on empty text, on a header without names, and
    // on a header with an empty or repeated name (no column could be found by it).
    bool ImportarCSV_viaTexto(const QString& PConteudo);
    // The same on a file's lines (read by its byte-order mark, else the ANSI code page); a missing or
    // unreadable file fails.
    bool ImportarCSV_viaArquivo(const QString& PArquivo);

    const TCSVRegistros& Registros() const { return m_registros; }

    QString Separador = QStringLiteral(";");

private:
    bool importLines(const QStringList& lines);

    TCSVRegistros m_registros;
};
