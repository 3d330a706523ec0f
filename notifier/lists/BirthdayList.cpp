/*
 * Keeps the birthday list used to send letters. load reads the exported birthday file and the
 * opt-out marks into the model, and click and the mark-all pair tick rows. Each enviar method
 * checks the ticked rows through untickUnusable, which unticks rows the channel cannot use and
 * counts the rest. enviarEmail and enviarSMS only validate and report whether the caller may go
 * on. enviarWhatsApp also writes the letters, with m_sending set for its whole run.
 */
#include "notifier/lists/BirthdayList.h"

#include "notifier/lists/LetterHistory.h"
#include "notifier/lists/LetterSend.h"
#include "notifier/lists/LetterTemplates.h"
#include "notifier/lists/ListsLog.h"

#include "notifier/channels/StoredPassword.h"
#include "notifier/composers/ComposerSettings.h"

#include "common/platform/Clock.h"
#include "common/text/HandOffFiles.h"
#include "common/text/TextRoutines.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopedValueRollback>

BirthdayList::BirthdayList(ListContext context)
    : m_ctx(std::move(context))
    , m_model(m_ctx.clock) {
    // The e-mail and SMS composers keep their templates here.
    for (const char* sub : {"Cartas/Email", "Cartas/SMS"})
        QDir().mkpath(m_ctx.folder + QString::fromLatin1(sub));
}

int BirthdayList::load() {
    auto list = loadBirthdays(exportFilePath(m_ctx.folder, ExportKind::Aniversariantes), m_ctx.clock.today());
    // -1 tells the caller the file could not be loaded; in that case the model keeps its earlier
    // rows.
    if (!list)
        return -1;
    wFantasia = list->tradeName;
    // Counted before the records are moved into the model.
    const qsizetype rows = list->records.size();
    m_model.setRecords(std::move(list->records));
    m_model.setOptOut(OptOutMarks::read(m_ctx.folder));
    return LetterSend::rowAfterLoad(list->reachedEnd, rows);
}

void BirthdayList::click(int row) {
    if (row < 0 || row >= m_model.rowCount())
        return;
    const BirthdayRecord& r = m_model.record(row);
    // Unticking always works, but ticking needs a number that FormataTelefone accepts. Sends check
    // again with ValidaCelular, so a ticked row may still be unticked at that point.
    if (r.selecao == 1)
        m_model.setSelecao(row, 0);
    else if (!FormataTelefone(r.celular).isEmpty())
        m_model.setSelecao(row, 1);
    else
        LetterSend::warn(m_ctx, QStringLiteral(u"Celular não é válido!"));
}

void BirthdayList::marcarTodos() {
    if (!m_sending)
        m_model.setAllSelecao(1);
}

void BirthdayList::desmarcarTodos() {
    if (!m_sending)
        m_model.setAllSelecao(0);
}

QList<BirthdayRecord> BirthdayList::selecionados() const {
    QList<BirthdayRecord> out;
    for (const BirthdayRecord& r : m_model.records()) {
        if (r.selecao == 1)
            out << r;
    }
    return out;
}

BirthdayList::TickedRows
BirthdayList::untickUnusable(const std::function<bool(const BirthdayRecord&)>& usable) {
    // anyTicked counts usable and unusable ticks alike, which lets a caller tell "nothing ticked"
    // from "nothing usable". For example, three ticked rows with one unusable give anyTicked,
    // usable 2 and invalidSeen, and that one row is unticked.
    TickedRows ticked;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const BirthdayRecord& r = m_model.record(row);
        if (r.selecao != 1)
            continue;
        ticked.anyTicked = true;
        if (usable(r)) {
            ++ticked.usable;
        } else {
            m_model.setSelecao(row, 0);
            ticked.invalidSeen = true;
        }
    }
    return ticked;
}

bool BirthdayList::mobileIsValid(const BirthdayRecord& r) {
    return ValidaCelular(trimBlanks(r.celular));
}

bool BirthdayList::enviarEmail() {
    if (m_sending)
        return false;
    if (!ComposerSettings::emailConfigurado(m_ctx.settingsFile(), &leSenha)) {
        LetterSend::warn(m_ctx, QStringLiteral(u"Para o envio é necessário configurar o EMAIL na opção "
                                               u"Configuração de Email e SMS!"));
        return false;
    }
    // An address is usable for e-mail when it contains an '@'.
    const TickedRows ticked = untickUnusable([](const BirthdayRecord& r) { return r.email.contains(u'@'); });
    iQTDEmail = ticked.usable;
    const bool anyTicked = ticked.anyTicked;
    const bool invalidSeen = ticked.invalidSeen;
    if (!anyTicked) {
        LetterSend::warn(m_ctx, QStringLiteral("Selecione o(s) aniversariante(s) para enviar o email!"));
        return false;
    }
    // Reached when every ticked row was unusable; by now all of them are unticked.
    if (iQTDEmail == 0) {
        LetterSend::warn(m_ctx, QStringLiteral(u"Clientes selecionados não possui email!"));
        return false;
    }
    if (invalidSeen)
        LetterSend::warn(m_ctx,
                         QStringLiteral(u"Existe(m) email(s) inválido(s)!\rNão será enviado EMAIL para "
                                        u"esses inválidos."));
    // True means the caller may send to the rows still ticked; nothing is sent here.
    return true;
}

bool BirthdayList::enviarSMS() {
    if (m_sending)
        return false;
    if (!ComposerSettings::smsConfigurado(m_ctx.settingsFile(), &leSenha)) {
        LetterSend::warn(m_ctx, QStringLiteral(u"Para o envio é necessário configurar o SMS na opção "
                                               u"Configuração de Email e SMS!"));
        return false;
    }
    const TickedRows ticked = untickUnusable(&BirthdayList::mobileIsValid);
    iQTDFone = ticked.usable;
    const bool anyTicked = ticked.anyTicked;
    const bool invalidSeen = ticked.invalidSeen;
    if (!anyTicked) {
        LetterSend::warn(m_ctx, QStringLiteral("Selecione o(s) aniversariante(s) para enviar o SMS!"));
        return false;
    }
    if (iQTDFone == 0) {
        LetterSend::warn(
            m_ctx, QStringLiteral(u"Clientes selecionados não possui celular ou são números inválidos!"));
        return false;
    }
    if (invalidSeen)
        LetterSend::warn(m_ctx,
                         QStringLiteral(u"Existe(m) celular(es) inválido(s)!\rNão será enviado SMS para "
                                        u"esses números inválidos."));
    return true;
}

void BirthdayList::enviarWhatsApp() {
    if (m_sending || !LetterSend::relayReadyOrAsk(m_ctx))
        return;
    // m_sending stays set for the whole of sendLetters and is restored on every return, so mass
    // ticking and the other sends are refused meanwhile.
    const QScopedValueRollback sending(m_sending, true);
    sendLetters();
}

void BirthdayList::sendLetters() {
    if (!LetterSend::relayStillInstalled(m_ctx))
        return;

    const TickedRows ticked = untickUnusable(&BirthdayList::mobileIsValid);
    iQTDFone = ticked.usable;
    const bool anyTicked = ticked.anyTicked;
    const bool invalidSeen = ticked.invalidSeen;
    if (!anyTicked) {
        LetterSend::warn(m_ctx, QStringLiteral(u"Selecione o(s) aniversariante(s) para enviar o WhatsApp!"));
        return;
    }
    if (iQTDFone == 0) {
        LetterSend::warn(
            m_ctx, QStringLiteral(u"Clientes selecionados não possui celular ou são números inválidos!"));
        return;
    }
    if (invalidSeen)
        LetterSend::warn(m_ctx,
                         QStringLiteral(u"Existe(m) celular(es) inválido(s)!\rNão será enviado WhatsApp "
                                        u"para esses números inválidos."));

    // Those who asked not to get WhatsApp messages are left out, as the list shows them now.
    const OptOutMarks optOut = OptOutMarks::read(m_ctx.folder);
    m_model.setOptOut(optOut);
    // The history taken here is passed to walkAndClose and to handedOff for every letter.
    SendHistory history = m_ctx.history.walk();
    // The range check is needed because walkAndClose gets the row count through a callback. Rows
    // that are not ticked or have no number are skipped.
    auto wanted = [this](int row) {
        return row < m_model.rowCount() && m_model.record(row).selecao == 1 &&
               !m_model.record(row).celular.isEmpty();
    };
    LetterHistory::walkAndClose(
        m_ctx, history, "birthday letters", optOut, [this] { return m_model.rowCount(); }, wanted,
        [this](int row) { return m_model.record(row).celular; },
        [&](int row) {
            // For each letter, the template name is read again from the settings file. The
            // hand-off file is named from the kind and the mobile number, the template is filled
            // with the customer's name into the hand-off folder, and the hand-off is recorded with
            // the template used.
            const BirthdayRecord r = m_model.record(row);
            vModelocarta = carregaIniCarta(m_ctx.settingsFile());
            const QString arquivo = HandOff::letterFileName(HandOff::MessageKind::BirthdayLetter, r.celular);
            fillLetter(m_ctx.mCarta, m_ctx.pastaCartas + vModelocarta + u".txt", r.nome, std::nullopt,
                       m_ctx.pasta + arquivo);
            LetterHistory::handedOff(history, r.nome, r.celular, arquivo, vModelocarta);
        });
}
