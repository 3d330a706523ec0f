/*
 * Writes opt-out entries as JSON lines with History's helpers, and rebuilds the current state by
 * replaying the file in order. read feeds every whole line to apply, so a later line for the same
 * number overwrites an earlier one. apply files each entry under the match key of its number and,
 * when present, of its account id, and optedOut looks a number or id up under that same key.
 */
#include "common/history/OptOutList.h"

#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"
#include "common/history/PhoneForms.h"

#include <QJsonObject>

namespace OptOut {

QByteArray toLine(const Entry& entry) {
    QJsonObject object;
    object.insert(QLatin1StringView("quando"), History::isoWithOffset(entry.quando));
    object.insert(QLatin1StringView("numero"), entry.numero);
    if (!entry.id.isEmpty())
        object.insert(QLatin1StringView("id"), entry.id);
    object.insert(QLatin1StringView("acao"), entry.acao);
    if (!entry.texto.isEmpty())
        object.insert(QLatin1StringView("texto"), entry.texto);
    return History::lineOf(object);
}

std::optional<Entry> fromLine(QByteArrayView line) {
    const std::optional<QJsonObject> parsed = History::objectOf(line);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;
    const auto text = [&](const char* key) { return object.value(QLatin1StringView(key)).toString(); };
    Entry entry;
    entry.quando = QDateTime::fromString(text("quando"), Qt::ISODate);
    entry.numero = text("numero");
    entry.id = text("id");
    entry.acao = text("acao");
    entry.texto = text("texto");
    // The number needs at least one digit, and "acao" must equal one of the two constants exactly.
    if (!entry.quando.isValid() || PhoneForms::digitsOf(entry.numero).isEmpty() ||
        (entry.acao != acaoSair && entry.acao != acaoVoltar))
        return std::nullopt;
    return entry;
}

List List::read(const QString& path, int* unreadable) {
    List list;
    int bad = 0;
    // Each read starts at offset 0 and replays the whole file; a trailing line without LF is not
    // replayed, and the returned offset is discarded.
    History::forEachLine(path, 0, [&](QByteArrayView line) {
        if (auto entry = fromLine(line))
            list.apply(*entry);
        else
            ++bad;
    });
    if (unreadable)
        *unreadable = bad;
    return list;
}

void List::apply(const Entry& entry) {
    // Keying by matchKey lets "11987654321", "5511987654321" and "551187654321" all land on the
    // key "551187654321".
    m_byKey.insert(PhoneForms::matchKey(entry.numero), entry);
    if (!entry.id.isEmpty())
        m_byKey.insert(PhoneForms::matchKey(entry.id), entry);
}

std::optional<Entry> List::optedOut(QStringView numberOrId) const {
    const auto found = m_byKey.constFind(PhoneForms::matchKey(numberOrId));
    // A number whose latest entry is "voltar" is found here but reported as not opted out.
    if (found == m_byKey.cend() || found->acao != acaoSair)
        return std::nullopt;
    return *found;
}

bool append(const QString& path, const Entry& entry, QString* error) {
    return History::appendLine(path, toLine(entry), error);
}

} // namespace OptOut
