/*
 * Converts history records to and from single JSON lines. toLine always writes the four required
 * members and adds the optional ones only when they are non-empty, then lineOf renders the object
 * compactly and ends it with LF. fromLine goes through objectOf, which strips line ends and
 * rejects anything that is not a JSON object, then checks the required members before it fills in
 * the rest.
 */
#include "common/history/HistoryRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace History {

namespace {

// Empty values are left out rather than written as "", and fromLine reads a missing member back as
// empty, so both forms read the same.
void putIfKnown(QJsonObject& object, QLatin1StringView key, const QString& value) {
    if (!value.isEmpty())
        object.insert(key, value);
}

} // namespace

// Converting to a fixed offset equal to the value's own makes ISODate write that offset
// explicitly, as in "-03:00"; the instant is unchanged.
QString isoWithOffset(const QDateTime& when) {
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate);
}

std::optional<QJsonObject> objectOf(QByteArrayView line) {
    // Trailing LF and CR are stripped, so a line with LF, with CRLF or with no ending parses the
    // same.
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    // Both a parse error and valid JSON that is an array or a scalar give nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QByteArray lineOf(const QJsonObject& object) {
    // Compact output keeps the object on one line, and JSON escapes newlines inside strings, so
    // the LF appended next is the only line end.
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

QByteArray toLine(const Record& record) {
    QJsonObject object;
    object.insert(QLatin1StringView("quando"), isoWithOffset(record.quando));
    object.insert(QLatin1StringView("canal"), record.canal);
    object.insert(QLatin1StringView("evento"), record.evento);
    object.insert(QLatin1StringView("destino"), record.destino);
    putIfKnown(object, QLatin1StringView("cliente"), record.cliente);
    putIfKnown(object, QLatin1StringView("assunto"), record.assunto);
    putIfKnown(object, QLatin1StringView("arquivo"), record.arquivo);
    putIfKnown(object, QLatin1StringView("id"), record.id);
    putIfKnown(object, QLatin1StringView("motivo"), record.motivo);
    putIfKnown(object, QLatin1StringView("estacao"), record.estacao);
    putIfKnown(object, QLatin1StringView("usuario"), record.usuario);
    return lineOf(object);
}

std::optional<Record> fromLine(QByteArrayView line) {
    const std::optional<QJsonObject> parsed = objectOf(line);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;
    const auto text = [&](const char* key) { return object.value(QLatin1StringView(key)).toString(); };
    Record record;
    // A missing or malformed "quando" gives an invalid QDateTime, which the check below rejects.
    record.quando = QDateTime::fromString(text("quando"), Qt::ISODate);
    record.canal = text("canal");
    record.evento = text("evento");
    record.destino = text("destino");
    // Only these four members are required; a member that is missing or is not a string reads as
    // empty through toString().
    if (!record.quando.isValid() || record.canal.isEmpty() || record.evento.isEmpty() ||
        record.destino.isEmpty())
        return std::nullopt;
    record.cliente = text("cliente");
    record.assunto = text("assunto");
    record.arquivo = text("arquivo");
    record.id = text("id");
    record.motivo = text("motivo");
    record.estacao = text("estacao");
    record.usuario = text("usuario");
    return record;
}

} // namespace History
