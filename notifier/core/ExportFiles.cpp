/*
 * Reads the ERP's pipe-separated export files as raw bytes through LineReader. countDueToday walks
 * a file from its dated header, and dueTodayPopup turns that count into a pop-up text and a
 * target. The header-led lists go through loadAfterHeader, which takes the trade name from the
 * header and passes each following line, through walkAfterHeader, to a per-list lambda that fills
 * a record with FieldReader; rentals have no header and walk every line themselves. Field texts
 * are decoded from the ANSI code page and cut to fixed widths.
 */
#include "notifier/core/ExportFiles.h"

#include "notifier/core/NotifierTitles.h"

#include "common/platform/FileLookup.h"
#include "common/platform/LineReader.h"
#include "common/text/AnsiCodec.h"
#include "common/text/ShortDate.h"
#include "common/text/TextRoutines.h"

#include <cstring>

namespace {

// The date of a line's first field, as ValidaData finds it, read straight from the file's bytes.
QDate lineDate(QByteArrayView line, int referenceYear) {
    // The field runs up to the first '|', or is the whole line when there is none.
    const auto* bar = static_cast<const char*>(std::memchr(line.data(), '|', size_t(line.size())));
    const QByteArrayView first = bar ? line.first(bar - line.data()) : line;
    return ShortDate::parse(first, referenceYear);
}

// Checks for at least two '|': "a|b" gives false and "a|b|" gives true; rest is the byte count
// after the first one.
bool hasTwoSeparators(QByteArrayView line) {
    const auto* bar = static_cast<const char*>(std::memchr(line.data(), '|', size_t(line.size())));
    if (!bar)
        return false;
    const qsizetype rest = line.size() - (bar - line.data()) - 1;
    return std::memchr(bar + 1, '|', size_t(rest)) != nullptr;
}

// Reads the fields of one record in file order, each cut to its largest length.
class FieldReader {
public:
    explicit FieldReader(QByteArrayView line)
        : m_line(Ansi::decode(line)) {}
    // left() cuts the field, so next(10) on a 12-character field keeps its first 10 characters.
    QString next(qsizetype maxLength) { return MontaValor(m_line, m_pos).left(maxLength); }
    void skip() { MontaValor(m_line, m_pos); }

private:
    QString m_line;
    qsizetype m_pos = 0;
};

// The text after the first '|' with blanks trimmed, or empty when the header has none:
// "01/03/24|Loja " gives "Loja".
QString tradeNameOf(QByteArrayView header) {
    const QString text = Ansi::decode(header);
    const qsizetype bar = text.indexOf(u'|');
    return bar < 0 ? QString() : trimBlanks(QStringView(text).mid(bar + 1));
}

// Walks the lines after the header the way the ERP's files are read: the end-of-file test comes
// before a line is handled, so the file's very last line is never handled. `handle` returns false
// to stop at an empty line.
template <typename Handle> bool walkAfterHeader(LineReader& reader, Handle handle) {
    // With lines A, B and C after the header: A is read; A is handled and B read; B is handled and
    // C read; then atEnd stops the loop. An empty line ends the walk with false only when another
    // line follows it.
    if (reader.atEnd())
        return true;
    QByteArrayView line = reader.readLine();
    while (!reader.atEnd()) {
        if (line.isEmpty())
            return false;
        handle(line);
        line = reader.readLine();
    }
    return true;
}

// The lists whose file starts with a header: nothing when the file is missing or its header line
// is empty; otherwise the trade name and the records that `read` makes of the following lines.
template <typename Record, typename Read>
std::optional<LoadedList<Record>> loadAfterHeader(const QString& path, Read read) {
    LineReader reader(path);
    if (!reader.open())
        return std::nullopt;
    const QByteArray header = reader.readLine().toByteArray();
    if (header.isEmpty())
        return std::nullopt;
    LoadedList<Record> list;
    list.tradeName = tradeNameOf(header);
    // Lines for which read returns false are dropped silently, and the walk goes on.
    list.reachedEnd = walkAfterHeader(reader, [&](QByteArrayView line) {
        Record record;
        if (read(line, record))
            list.records << record;
    });
    return list;
}

} // namespace

QString exportFileName(ExportKind kind) {
    switch (kind) {
    case ExportKind::Aniversariantes:
        return QStringLiteral("Aniversariantes.txt");
    case ExportKind::ContasaReceb:
        return QStringLiteral("ContasaReceb.txt");
    case ExportKind::ContasaPagar:
        return QStringLiteral("ContasaPagar.txt");
    case ExportKind::Locacao:
        return QStringLiteral("Locacao.txt");
    }
    return {};
}

QString exportFilePath(const QString& folder, ExportKind kind) {
    return findFileIgnoringCase(folder, exportFileName(kind));
}

int countDueToday(const QString& path, const QDate& today) {
    LineReader reader(path);
    if (!reader.open())
        return 0;
    QByteArrayView line = reader.readLine();
    // The header itself must begin with a valid date, and it is the first line the loop counts.
    if (line.isEmpty() || !lineDate(line, today.year()).isValid())
        return 0;

    // The loop stops at the first key past this one, so it relies on the file's lines running in
    // key order.
    const int todayKey = ShortDate::textOrderKey(today);
    int current = -1;
    int count = 0;
    // Records of one day repeat the same date text: reuse its key instead of parsing it again.
    QByteArray lastField;
    int lastFieldKey = -1;
    while (!reader.atEnd()) {
        const auto* bar = static_cast<const char*>(std::memchr(line.data(), '|', size_t(line.size())));
        const QByteArrayView field = bar ? line.first(bar - line.data()) : line;
        // Only a changed first field is parsed again; a field that does not parse gets key -1.
        if (field != lastField) {
            const QDate date = ShortDate::parse(field, today.year());
            lastField = field.toByteArray();
            lastFieldKey = date.isValid() ? ShortDate::textOrderKey(date) : -1;
        }
        // A line without a valid date keeps the key of the last dated line above it: after a
        // header dated today, a line "x|y" counts as today's.
        if (lastFieldKey >= 0)
            current = lastFieldKey;
        if (current > todayKey)
            break;
        if (current == todayKey)
            ++count;
        // As in walkAfterHeader, atEnd is tested before a line is handled, so the file's last line
        // is never counted.
        line = reader.readLine();
    }
    return count;
}

std::optional<DueTodayPopup> dueTodayPopup(ExportKind kind, int count) {
    if (count < 1)
        return std::nullopt;
    // count includes the header, so the text shows one less: count 3 gives "Temos 2
    // aniversariante(s) hoje!".
    const QString n = QString::number(count - 1);
    // '\r' is the pop-up's line break.
    const QString click = QStringLiteral("\rClique aqui para visualizar!");
    switch (kind) {
    case ExportKind::Aniversariantes:
        return DueTodayPopup{NotifierTitles::popup(),
                             u"Temos " + n +
                                 u" aniversariante(s) hoje!\rClique aqui para desejar os parabéns!",
                             FormTarget::NiverCliente, QString()};
    case ExportKind::ContasaReceb:
        return DueTodayPopup{NotifierTitles::popup(),
                             u"Existe(m) " + n + u" conta(s) a receber hoje!" + click,
                             FormTarget::ContasReceber, QString()};
    case ExportKind::ContasaPagar:
        return DueTodayPopup{NotifierTitles::popup(), u"Existe(m) " + n + u" conta(s) a pagar hoje!" + click,
                             FormTarget::ContasPagar, QString()};
    case ExportKind::Locacao:
        return DueTodayPopup{
            NotifierTitles::popup(),
            count == 1 ? QStringLiteral(u"Existe 1 locação para hoje!\rClique aqui para visualizar!")
                       : u"Existem, " + n + u" locações para hoje!" + click,
            FormTarget::Locacoes, QStringLiteral("locacao")};
    }
    // Reached only for a value outside the four enumerators.
    return std::nullopt;
}

std::optional<LoadedList<BirthdayRecord>> loadBirthdays(const QString& path, const QDate& today) {
    const int todayKey = ShortDate::textOrderKey(today);
    return loadAfterHeader<BirthdayRecord>(path, [&](QByteArrayView line, BirthdayRecord& r) {
        // Lines that begin with a date are the file's date lines, not people, and are skipped.
        if (lineDate(line, today.year()).isValid())
            return false;
        FieldReader fields(line);
        r.nome = fields.next(200);
        r.data = fields.next(20);
        const QDate born = ShortDate::parse(r.data, today.year());
        // A birth date that does not parse, or whose key is below today's, drops the record.
        if (!born.isValid() || ShortDate::textOrderKey(born) < todayKey)
            return false;
        r.celular = trimBlanks(RetiraZero(removeString(fields.next(100))));
        r.fonePes = removeString(fields.next(100));
        r.foneCom = removeString(fields.next(100));
        r.email = fields.next(100);
        return true;
    });
}

std::optional<LoadedList<ReceivableRecord>> loadReceivables(const QString& path) {
    return loadAfterHeader<ReceivableRecord>(path, [](QByteArrayView line, ReceivableRecord& r) {
        // A line with fewer than two '|' makes no record; the nine fields follow in file order,
        // each cut to its width.
        if (!hasTwoSeparators(line))
            return false;
        FieldReader f(line);
        r.data = f.next(10);
        r.cliente = f.next(100);
        r.valor = f.next(10);
        r.forma = f.next(30);
        r.numero = f.next(20);
        r.conta = f.next(10);
        r.banco = f.next(30);
        r.modelo = f.next(2);
        r.fone = f.next(30);
        return true;
    });
}

std::optional<LoadedList<PayableRecord>> loadPayables(const QString& path) {
    return loadAfterHeader<PayableRecord>(path, [](QByteArrayView line, PayableRecord& r) {
        if (!hasTwoSeparators(line))
            return false;
        FieldReader f(line);
        r.data = f.next(10);
        r.fornecedor = f.next(100);
        r.valor = f.next(10);
        r.forma = f.next(30);
        r.numero = f.next(20);
        r.conta = f.next(10);
        r.banco = f.next(20);
        return true;
    });
}

std::optional<LoadedList<RentalRecord>> loadRentals(const QString& path) {
    LineReader reader(path);
    if (!reader.open())
        return std::nullopt;
    LoadedList<RentalRecord> list;
    // With no header, every line is a record candidate, the first one included, and because atEnd
    // is tested before reading, the last line is handled too. An empty file gives an empty list
    // with reachedEnd true, not nothing.
    list.reachedEnd = true;
    while (!reader.atEnd()) {
        const QByteArrayView line = reader.readLine();
        if (line.isEmpty()) {
            list.reachedEnd = false;
            break;
        }
        if (!hasTwoSeparators(line))
            continue;
        FieldReader f(line);
        RentalRecord r;
        r.data = f.next(10);
        r.fornecedor = f.next(100);
        r.valor = f.next(10);
        // The fourth and fifth fields are read past without being kept.
        f.skip();
        f.skip();
        r.email = f.next(250);
        r.descprod = f.next(200);
        list.records << r;
    }
    return list;
}
