/*
 * Drives the receivables window. load replaces the rows from the export and refreshes the opt-out
 * marks, and click toggles a row's tick. enviarWhatsApp refuses a second entry, then walks the
 * ticked rows, writing one dunning letter per customer to the hand-off folder and recording it in
 * the send history.
 */
#include "notifier/lists/ReceivablesList.h"

#include "notifier/lists/LetterHistory.h"
#include "notifier/lists/LetterSend.h"
#include "notifier/lists/LetterTemplates.h"
#include "notifier/lists/ListsLog.h"

#include "common/platform/Clock.h"
#include "common/text/HandOffFiles.h"
#include "common/text/TextRoutines.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

ReceivablesList::ReceivablesList(ListContext context)
    : m_ctx(std::move(context))
    , m_model(m_ctx.clock) {}

int ReceivablesList::load() {
    auto list = loadReceivables(exportFilePath(m_ctx.folder, ExportKind::ContasaReceb));
    // An empty result means the file gave nothing to load; the current rows and ticks stay.
    if (!list)
        return -1;
    m_loaded = true;
    wFantasia = list->tradeName;
    // The count is taken before the records are moved into the model.
    const qsizetype rows = list->records.size();
    m_model.setRecords(std::move(list->records));
    m_model.setOptOut(OptOutMarks::read(m_ctx.folder));
    return LetterSend::rowAfterLoad(list->reachedEnd, rows);
}

void ReceivablesList::click(int row) {
    if (row < 0 || row >= m_model.rowCount())
        return;
    const ReceivableRecord& r = m_model.record(row);
    // Unticking needs no phone check; only ticking does.
    if (r.selecao == 1)
        m_model.setSelecao(row, 0);
    else if (!FormataTelefone(r.fone).isEmpty())
        m_model.setSelecao(row, 1);
    else
        LetterSend::warn(m_ctx, QStringLiteral(u"Celular não é válido!"));
}

void ReceivablesList::enviarWhatsApp() {
    if (m_sending || !LetterSend::relayReadyOrAsk(m_ctx))
        return;
    // The flag goes back to its earlier value on every exit, including a FileError thrown by
    // fillLetter, so ticking works again afterwards.
    const QScopedValueRollback sending(m_sending, true);
    sendLetters();
}

void ReceivablesList::sendLetters() {
    if (!m_loaded || !LetterSend::relayStillInstalled(m_ctx))
        return;

    iQTDFone = 0;
    for (const ReceivableRecord& r : m_model.records()) {
        if (r.selecao == 1)
            ++iQTDFone;
    }
    if (iQTDFone == 0) {
        LetterSend::warn(m_ctx, QStringLiteral(u"Selecione o(s) aniversariante(s) para enviar o WhatsApp!"));
        return;
    }

    // Those who asked not to get WhatsApp messages are left out, as the list shows them now.
    const OptOutMarks optOut = OptOutMarks::read(m_ctx.folder);
    m_model.setOptOut(optOut);
    SendHistory history = m_ctx.history.walk();
    // The callbacks read the model as it is at each step rather than a copy, so wanted checks the
    // row bound itself.
    auto wanted = [this](int row) {
        return row < m_model.rowCount() && m_model.record(row).selecao == 1 &&
               !m_model.record(row).fone.isEmpty();
    };
    LetterHistory::walkAndClose(
        m_ctx, history, "dunning letters", optOut, [this] { return m_model.rowCount(); }, wanted,
        [this](int row) { return m_model.record(row).fone; },
        [&](int row) {
            // The record is copied, so the values in use stay fixed while this row's letter is
            // built.
            const ReceivableRecord r = m_model.record(row);
            // A MODELO of "2" gives "Modelo2Cob", read from pastaCartas + "Modelo2Cob.txt".
            vModeloConta = u"Modelo" + r.modelo + u"Cob";
            const QString arquivo = HandOff::letterFileName(HandOff::MessageKind::ReceivablesLetter, r.fone);
            // wFantasia goes in as an engaged optional, so "[nomemp]" is always replaced, by an
            // empty string when the export gave no trade name.
            fillLetter(m_ctx.mCarta, m_ctx.pastaCartas + vModeloConta + u".txt", r.cliente, wFantasia,
                       m_ctx.pasta + arquivo);
            // The entry is recorded only after fillLetter returns, so a letter that throws leaves
            // no history for its row.
            LetterHistory::handedOff(history, r.cliente, r.fone, arquivo, vModeloConta);
        });
}
