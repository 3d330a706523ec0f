/*
 * Builds and appends the relay's history lines. forHandOff derives a line's subject from a
 * hand-off file name and number. write fills a record stamped with the clock's time and passes it
 * to append, which asks the writer to remove old months once per calendar month before each
 * append.
 */
#include "relay/app/RelayHistory.h"

#include "common/history/PhoneForms.h"
#include "common/platform/Clock.h"
#include "common/text/HandOffFiles.h"
#include "relay/app/RelayLog.h"

RelayHistory::RelayHistory(const QString& installation, const QString& computer, Clock& clock)
    : m_writer(installation, History::relayOrigin(computer))
    , m_clock(clock) {}

RelayHistory::Subject RelayHistory::forHandOff(const QString& fileName, const QString& number) {
    Subject subject;
    subject.destino = PhoneForms::withCountryCode(number);
    // lastIndexOf gives -1 when a separator is missing, so max plus one keeps the whole name;
    // "in\\a.txt" gives "a.txt".
    subject.arquivo = fileName.mid(std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\')) + 1);
    const auto kind = HandOff::messageKindOf(subject.arquivo);
    if (kind == HandOff::MessageKind::Document) {
        // The result name ends with "." and the workstation and user joined by "_".
        const QString result = HandOff::documentResultName(subject.arquivo);
        const QString addressee = result.mid(result.lastIndexOf(u'.') + 1);
        const qsizetype underscore = addressee.indexOf(u'_');
        // Text is required before the underscore: "EST1_op" gives workstation "EST1" and user
        // "op", while "_op" or a name with no underscore leaves both empty.
        if (underscore > 0) {
            subject.estacao = addressee.left(underscore);
            subject.usuario = addressee.mid(underscore + 1);
        }
    } else if (kind) {
        // Only the first six characters are kept, upper-cased; a shorter name is taken whole.
        subject.assunto = subject.arquivo.left(6).toUpper();
    }
    return subject;
}

bool RelayHistory::write(QLatin1StringView evento, const Subject& subject, const QString& motivo) {
    // A line without a destination belongs to no customer's history: readers skip it.
    if (subject.destino.isEmpty()) {
        qCInfo(lcRelay) << "no history line without a destination:" << evento << subject.arquivo;
        return false;
    }
    History::Record record;
    record.quando = m_clock.now();
    record.canal = History::canalWhatsApp;
    record.evento = evento;
    record.destino = subject.destino;
    record.assunto = subject.assunto;
    record.arquivo = subject.arquivo;
    record.id = subject.id;
    record.motivo = motivo;
    record.estacao = subject.estacao;
    record.usuario = subject.usuario;
    return append(record);
}

bool RelayHistory::append(const History::Record& record) {
    const QDate day = record.quando.date();
    // Each month's first line (and the first of a run) clears this writer's old months.
    if (m_cleaned.isNull() || m_cleaned.month() != day.month() || m_cleaned.year() != day.year()) {
        m_cleaned = day;
        m_writer.removeOldMonths(day);
    }
    QString error;
    if (m_writer.append(record, &error))
        return true;
    qCWarning(lcRelay) << "history line not written:" << record.evento << record.destino << error;
    return false;
}
