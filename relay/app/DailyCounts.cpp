/*
 * Keeps running WhatsApp counts over a sliding 24-hour window taken from the relay's history
 * files. at() reads the new tail of the window's first file, and of today's file when the window
 * crosses a month folder. Each counted line is added to m_counts and m_window, and lines that have
 * left the window are subtracted and dropped. m_offsets records where reading stopped in each
 * file, so each line is counted once per run. Delivered and read reports share m_delivered, so a
 * message counts at most once in entregues.
 */
#include "relay/app/DailyCounts.h"

#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"
#include "common/history/HistoryRecord.h"

#include <optional>
#include <utility>

namespace {

// The events that are counted, as they stand in a line written by History::toLine; a line without
// any of them is passed over without being parsed.
constexpr QByteArrayView countedMarks[] = {
    "\"evento\":\"enviado\"",      "\"evento\":\"entregue\"",     "\"evento\":\"lido\"",
    "\"evento\":\"nao-entregue\"", "\"evento\":\"sem-whatsapp\"", "\"evento\":\"descadastrado\"",
};

} // namespace

DailyCounts::DailyCounts(QString installation, QString origin)
    : m_installation(std::move(installation))
    , m_origin(std::move(origin)) {}

RelayStateFile::Contagens DailyCounts::at(const QDateTime& now) {
    const qint64 since = now.toMSecsSinceEpoch() - kWindowMs;
    const QDate firstDay = now.addMSecs(-kWindowMs).date();
    readNew(History::filePath(m_installation, m_origin, firstDay), since);
    // A second file is read only when the window's first day and today fall in different month
    // folders.
    if (History::monthFolderName(firstDay) != History::monthFolderName(now.date()))
        readNew(History::filePath(m_installation, m_origin, now.date()), since);
    // Lines are counted when read and uncounted here once their time is before `since`; lines
    // stamped after `now` stay in the window.
    while (!m_window.empty() && m_window.begin()->first < since) {
        count(m_window.begin()->second, -1);
        m_window.erase(m_window.begin());
    }
    return m_counts;
}

void DailyCounts::readNew(const QString& path, qint64 since) {
    // The stored offset is passed in and forEachLine's result becomes the next one; a file seen
    // for the first time is read from 0.
    const qint64 offset = m_offsets.value(path, 0);
    m_offsets[path] = History::forEachLine(path, offset, [&](QByteArrayView raw) {
        bool counted = false;
        for (const QByteArrayView mark : countedMarks)
            counted = counted || raw.contains(mark);
        if (!counted)
            return;
        const auto record = History::fromLine(raw);
        if (!record || record->canal != History::canalWhatsApp)
            return;
        const qint64 when = record->quando.toMSecsSinceEpoch();
        // Lines already outside the window are neither counted nor kept, so they never need
        // removing.
        if (when < since)
            return;
        std::optional<Kind> kind;
        if (record->evento == History::eventoEnviado)
            kind = Kind::Enviado;
        else if (record->evento == History::eventoEntregue)
            kind = Kind::Entregue;
        else if (record->evento == History::eventoLido)
            kind = Kind::Lido;
        else if (record->evento == History::eventoNaoEntregue)
            kind = Kind::NaoEntregue;
        else if (record->evento == History::eventoSemWhatsApp)
            kind = Kind::SemWhatsApp;
        else if (record->evento == History::eventoDescadastrado)
            kind = Kind::Descadastrado;
        if (!kind)
            return;
        Line line{*kind, record->id};
        // A line without an id gets a unique key, so it pairs with no other report; the first two
        // become "#1" and "#2".
        if (line.mensagem.isEmpty())
            line.mensagem = u"#"_qs + QString::number(++m_anonymous);
        count(line, 1);
        m_window.emplace(when, std::move(line));
    });
}

// step is +1 when a line is read and -1 when it expires. Lido adds to lidos and then, like
// Entregue, goes on to the shared delivered tally.
void DailyCounts::count(const Line& line, int step) {
    switch (line.kind) {
    case Kind::Enviado:
        m_counts.enviados += step;
        return;
    case Kind::NaoEntregue:
        m_counts.naoEntregues += step;
        return;
    case Kind::SemWhatsApp:
        m_counts.semWhatsApp += step;
        return;
    case Kind::Descadastrado:
        m_counts.descadastrados += step;
        return;
    case Kind::Lido:
        m_counts.lidos += step;
        break;
    case Kind::Entregue:
        break;
    }
    // A message read was delivered, though WhatsApp may report it read at once: it counts once as
    // delivered whether one or both reports came.
    int& lines = m_delivered[line.mensagem];
    // For an entregue line and a lido line with one id, the first sets the tally to 1 and raises
    // entregues, and the second only sets it to 2. When both expire the tally reaches 0, the entry
    // is removed and entregues drops by one.
    if (lines == 0 && step > 0)
        ++m_counts.entregues;
    lines += step;
    if (lines <= 0) {
        m_delivered.remove(line.mensagem);
        --m_counts.entregues;
    }
}
