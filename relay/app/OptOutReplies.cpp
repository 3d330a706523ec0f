/*
 * Turns customers' replies into opt-out list changes and answers. The engine's onUnreadMessages
 * callback feeds received(), which skips replies already seen or known to HandledReplies and
 * passes new requests to actOn(). actOn() writes the list file, m_list and a history line, then
 * notes the owed answer. answerDue() sends what is due through the engine, holding pending calls
 * in m_late until a later pass settles them. m_leitura drives tick() between start() and stop(),
 * and letterRefusal() checks letters against the same in-memory list.
 */
#include "relay/app/OptOutReplies.h"

#include "common/history/HistoryFiles.h"
#include "common/history/PhoneForms.h"
#include "common/platform/Clock.h"
#include "common/platform/IniFile.h"
#include "relay/app/RelayLog.h"
#include "relay/app/ReplyText.h"

#include <QScopedValueRollback>

#include <exception>
#include <utility>

namespace {

// A missing key reads as empty and blanks are trimmed first, so a value of only spaces also gets
// the fallback.
QString setting(const QString& installation, const QString& key, const QString& fallback) {
    const QString value =
        IniFile::read(installation + QStringLiteral("confNotificacao.ini"), QStringLiteral("WHATSAPP"), key)
            .trimmed();
    return value.isEmpty() ? fallback : value;
}

// The account's number: the digits before the "@" of its id.
QString numberOf(const QString& conta) {
    return PhoneForms::digitsOf(
        QStringView(conta).first(conta.contains(u'@') ? conta.indexOf(u'@') : conta.size()));
}

} // namespace

OptOutReplies::OptOutReplies(const QString& installation, RelayEngine& engine, FilaProcesso& fila,
                             Clock& clock, HistoryLine history, QObject* parent)
    : QObject(parent)
    , m_installation(installation)
    , m_listPath(installation + History::optOutFile())
    , m_engine(engine)
    , m_clock(clock)
    , m_history(std::move(history))
    , m_handled(fila)
    , m_list(OptOut::List::read(m_listPath))
    , m_leitura(clock, kReadIntervalMs, this) {
    connect(&m_leitura, &Timer::timeout, this, &OptOutReplies::tick);
    m_engine.onUnreadMessages = [this](const QList<UnreadMessage>& messages) { received(messages); };
}

OptOutReplies::~OptOutReplies() {
    // Cleared so the engine no longer calls into this object once it is gone.
    m_engine.onUnreadMessages = nullptr;
}

QString OptOutReplies::defaultRespostaSair() {
    return QStringLiteral(u"Pronto! Você não receberá mais mensagens automáticas. Se mudar de ideia, "
                          u"responda VOLTAR.");
}

QString OptOutReplies::defaultRespostaVoltar() {
    return QStringLiteral(u"Pronto! Você voltará a receber nossas mensagens automáticas. Para não "
                          u"receber mais, responda SAIR.");
}

QString OptOutReplies::respostaSair(const QString& installation) {
    return setting(installation, QStringLiteral("RespostaSair"), defaultRespostaSair());
}

QString OptOutReplies::respostaVoltar(const QString& installation) {
    return setting(installation, QStringLiteral("RespostaVoltar"), defaultRespostaVoltar());
}

QString OptOutReplies::motivoDescadastrado() {
    return QStringLiteral(u"Cliente pediu para não receber mensagens");
}

void OptOutReplies::start() {
    if (m_running)
        return;
    m_running = true;
    // The list as the file has it now: an earlier run, maybe on another computer, may have added to it.
    m_list = OptOut::List::read(m_listPath);
    m_leitura.start();
    // Not inside the caller: answering waits for the page.
    QMetaObject::invokeMethod(this, &OptOutReplies::tick, Qt::QueuedConnection);
}

void OptOutReplies::stop() {
    m_running = false;
    m_leitura.stop();
}

void OptOutReplies::tick() {
    if (!m_running)
        return;
    // The engine's report comes back through onUnreadMessages into received(); answers already
    // owed go out below either way.
    m_engine.GetUnReadMessages();
    answerDue();
}

void OptOutReplies::received(const QList<UnreadMessage>& messages) {
    bool acted = false;
    for (const UnreadMessage& message : messages) {
        if (message.fromMe || message.group || message.id.isEmpty() || message.from.isEmpty())
            continue;
        if (ReplyText::pedidoOf(message.body) == ReplyText::Pedido::Nenhum || m_seen.contains(message.id))
            continue;
        // A reply noted in an earlier run is put in m_seen, so later reports skip the query.
        if (m_handled.known(message.id)) {
            m_seen.insert(message.id);
            continue;
        }
        // When actOn() fails the id stays out of m_seen, so the same reply is tried again on the
        // next report.
        if (actOn(message)) {
            m_seen.insert(message.id);
            acted = true;
        }
    }
    if (!acted)
        return;
    // While answerDue() waits for the page, its loop is told to make another pass; otherwise at
    // most one queued call is pending at a time.
    if (m_answering) {
        m_moreDue = true;
    } else if (!m_answerQueued) {
        m_answerQueued = true;
        QMetaObject::invokeMethod(this, &OptOutReplies::answerDue, Qt::QueuedConnection);
    }
}

bool OptOutReplies::actOn(const UnreadMessage& message) {
    const QDateTime now = m_clock.now();
    const QString& conta = message.from;
    const bool sair = ReplyText::pedidoOf(message.body) == ReplyText::Pedido::Sair;
    const bool onList = m_list.optedOut(conta).has_value();
    QString resposta;
    // A request that changes nothing (SAIR again, VOLTAR from someone never on the list) adds no
    // line; a second SAIR is still answered, since the customer may not have seen the first answer.
    if (sair != onList) {
        const OptOut::Entry entry{now, numberOf(conta), conta,
                                  sair ? OptOut::acaoSair.toString() : OptOut::acaoVoltar.toString(),
                                  message.body.trimmed()};
        QString error;
        if (!OptOut::append(m_listPath, entry, &error)) {
            // Looked at again on the next report.
            qCWarning(lcRelay) << "opt-out list not written:" << m_listPath << error;
            return false;
        }
        // Applied only after the file took the line, so letterRefusal() sees the change at once
        // and the in-memory list never holds what the file lacks.
        m_list.apply(entry);
        History::Record line;
        line.quando = now;
        line.canal = History::canalWhatsApp;
        line.evento = sair ? History::eventoDescadastrado : History::eventoRecadastrado;
        line.destino = PhoneForms::withCountryCode(entry.numero);
        line.id = message.id;
        line.motivo = entry.texto;
        if (m_history)
            m_history(line);
        qCInfo(lcRelay) << (sair ? "opted out:" : "opted in again:") << conta;
    }
    // onList is the state before this reply: SAIR always gets its answer, VOLTAR only when it took
    // the account off. VOLTAR from an account never on the list leaves resposta empty, which
    // note() stores as already answered.
    if (sair)
        resposta = respostaSair(m_installation);
    else if (onList)
        resposta = respostaVoltar(m_installation);
    // note()'s result is not looked at: the reply counts as acted on for this run either way.
    m_handled.note(message.id, conta, resposta, now);
    return true;
}

void OptOutReplies::answerDue() {
    // Cleared first so a reply arriving during this call can queue the next one.
    m_answerQueued = false;
    if (m_answering) {
        m_moreDue = true;
        return;
    }
    // Restores m_answering on every exit, the early return on stop included.
    const QScopedValueRollback answering(m_answering, true);
    do {
        m_moreDue = false;
        // Finished late answers are settled first: taken or refused ones drop out of due(), and
        // ones not taken leave m_late and are sent again below.
        settleLateAnswers();
        for (const HandledReplies::Due& due : m_handled.due()) {
            // Stopped while the page was busy: what is left stays due in the database for the next
            // start.
            if (!m_running)
                return;
            // A call still pending may yet deliver this answer, so it is not sent a second time.
            if (m_late.contains(due.mensagem))
                continue;
            SendAnswer answer;
            try {
                answer = m_engine.Send(due.conta, due.resposta, QString());
            } catch (const std::exception& e) {
                // An account the engine cannot address never will be.
                qCWarning(lcRelay) << "answer to" << due.conta << "not sent:" << e.what();
                m_handled.answered(due.mensagem);
                continue;
            }
            if (answer.pending())
                m_late.insert(due.mensagem, {due.conta, answer});
            else
                answered(due.mensagem, due.conta, *answer.outcome());
        }
    } while (m_moreDue && m_running);
}

void OptOutReplies::answered(const QString& mensagem, const QString& conta, PageOutcome outcome) {
    switch (outcome) {
    case PageOutcome::Taken:
        m_handled.answered(mensagem);
        return;
    case PageOutcome::Refused:
        qCWarning(lcRelay) << "the page refused the answer to" << conta;
        m_handled.answered(mensagem);
        return;
    case PageOutcome::NotTaken:
        // Due again at the next reading.
        qCInfo(lcRelay) << "answer to" << conta << "not taken, tried again later";
        return;
    }
}

void OptOutReplies::settleLateAnswers() {
    // Key and value are copied before erase moves the iterator on; answered() then clears the
    // reply or leaves it due.
    for (auto it = m_late.begin(); it != m_late.end();) {
        if (it->answer.pending()) {
            ++it;
            continue;
        }
        const QString mensagem = it.key();
        const Late late = it.value();
        it = m_late.erase(it);
        answered(mensagem, late.conta, *late.answer.outcome());
    }
}

QString OptOutReplies::letterRefusal(const QString& arquivo, const QString& destination) {
    // Empty means the letter goes; only an account on the list gets a history line and the reason.
    if (!m_list.optedOut(destination))
        return {};
    History::Record line;
    line.quando = m_clock.now();
    line.canal = History::canalWhatsApp;
    line.evento = History::eventoNaoEnviado;
    line.destino = PhoneForms::withCountryCode(destination);
    line.arquivo = arquivo;
    line.motivo = motivoDescadastrado();
    if (m_history)
        m_history(line);
    return motivoDescadastrado();
}
