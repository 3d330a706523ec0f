/*
 * Turns a WhatsApp letter run into history records and one closing message. walkAndClose drives
 * the loop over rows through callbacks from each list, counting the letters written and the
 * opted-out customers it skipped. Afterwards it logs both counts and shows the text built by
 * closing, passed through the history. handedOff builds the record kept for one letter.
 */
#include "notifier/lists/LetterHistory.h"

#include "notifier/core/SendHistory.h"
#include "notifier/lists/LetterSend.h"
#include "notifier/lists/ListContext.h"
#include "notifier/lists/ListsLog.h"
#include "notifier/lists/OptOutMarks.h"

#include "common/history/PhoneForms.h"
#include "common/platform/Clock.h"
#include "common/text/TextRoutines.h"

#include <QCoreApplication>

namespace LetterHistory {

void handedOff(SendHistory& history, const QString& cliente, const QString& phone, const QString& arquivo,
               const QString& carta) {
    History::Record record;
    record.canal = History::canalWhatsApp;
    record.evento = History::eventoEntregueAoRelay;
    // The digits the relay reads from the file's name; a phone that gives none still names the
    // customer's number as the list holds it.
    record.destino = PhoneForms::digitsOf(FormataTelefone(phone));
    if (record.destino.isEmpty())
        record.destino = PhoneForms::digitsOf(phone);
    if (record.destino.isEmpty())
        record.destino = phone.trimmed();
    record.cliente = cliente;
    record.assunto = carta;
    record.arquivo = arquivo;
    history.record(record);
}

QString closing(int written, int skipped) {
    const QString sent = QStringLiteral("Mensagens enviadas!");
    // For example, closing(0,0) is empty and closing(3,0) is just "Mensagens enviadas!".
    // closing(0,2) gives only the opt-out sentence with 2, and closing(3,2) joins both with "\r".
    if (skipped == 0)
        return written > 0 ? sent : QString();
    const QString left = QStringLiteral(u"Não foi enviada mensagem a %1 cliente(s) que pediu(ram) para não "
                                        u"receber mensagens pelo WhatsApp.")
                             .arg(skipped);
    return written > 0 ? sent + u'\r' + left : left;
}

void walkAndClose(const ListContext& context, SendHistory& history, const char* what,
                  const OptOutMarks& optOut, const std::function<int()>& rowCount,
                  const std::function<bool(int row)>& wanted, const std::function<QString(int row)>& phoneOf,
                  const std::function<void(int row)>& write) {
    int written = 0;
    int skipped = 0;
    try {
        // rowCount() is asked on every pass because processEvents may reload the list, and wanted
        // is asked again after it because a click may have unticked the row.
        for (int row = 0; row < rowCount(); ++row) {
            if (!wanted(row))
                continue;
            QCoreApplication::processEvents();
            if (!wanted(row))
                continue;
            if (optOut.optedOut(phoneOf(row))) {
                ++skipped;
                continue;
            }
            write(row);
            ++written;
            // The 300 ms pause follows written letters only, not skipped rows.
            context.clock.wait(300);
        }
    } catch (...) {
        // Any exception from the walk goes to the history. If that call returns, the counts
        // reached so far are still logged and reported.
        history.rethrowNamingFailure();
    }
    qCInfo(lcLists) << what << "written:" << written << "left out (opted out):" << skipped;
    const QString text = closing(written, skipped);
    // No message when nothing was written or skipped; otherwise the text goes through
    // history.closing before it is shown.
    if (!text.isEmpty())
        LetterSend::warn(context, history.closing(text));
}

} // namespace LetterHistory
