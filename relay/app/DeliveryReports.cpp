/*
 * Turns the engine's delivery reports into updates of the sent-message store and history lines. A
 * timer started by start() calls poll(), which asks the engine to check deliveries and then
 * expires messages left undelivered too long. The engine's answers arrive through report(). It
 * finds the message by id, or by contact and body, and records a status only when it says more
 * than the status already held.
 */
#include "relay/app/DeliveryReports.h"

#include "common/history/HistoryRecord.h"
#include "common/platform/Clock.h"
#include "relay/app/RelayHistory.h"
#include "relay/app/RelayLog.h"
#include "relay/app/SentMessages.h"

#include <exception>

namespace {

RelayHistory::Subject subjectOf(const SentMessages::Message& message) {
    return {message.numero, message.arquivo, message.id, message.assunto, message.estacao, message.usuario};
}

// Whether `status` says more than `current`: a failure only while nothing else was said, every
// other acknowledgement when it is higher.
bool raises(int current, int status) {
    // Worked cases: current 0 with -1 raises, current 2 with -1 does not, current 2 with 3 raises,
    // and 0 or 5 never raises.
    if (status == -1)
        return current == 0;
    return status >= 1 && status <= 4 && status > current;
}

} // namespace

DeliveryReports::DeliveryReports(SentMessages& sent, RelayHistory& history, RelayEngine& engine, Clock& clock)
    : m_sent(sent)
    , m_history(history)
    , m_engine(engine)
    , m_clock(clock)
    , m_poll(clock, kPollMs) {
    QObject::connect(&m_poll, &Timer::timeout, [this] { poll(); });
}

void DeliveryReports::start() {
    if (m_poll.isActive())
        return;
    m_poll.start();
    // The messages still open, also those of an earlier run, are asked about at once.
    poll();
}

void DeliveryReports::stop() {
    m_poll.stop();
}

void DeliveryReports::poll() {
    try {
        m_engine.CheckDelivered();
    } catch (const std::exception& e) {
        qCWarning(lcRelay) << "delivery reports not asked for:" << e.what();
    }
    expire();
}

void DeliveryReports::report(const DeliveryReport& report) {
    std::optional<SentMessages::Message> message = m_sent.byId(report.id);
    if (!message) {
        message =
            m_sent.byContent(SentMessages::contactDigits(report.contact), SentMessages::bodyOf(report.body));
        if (!message) {
            qCDebug(lcRelay) << "delivery report for a message the relay does not know:" << report.id;
            return;
        }
        // A message found by content takes the report's id, so later reports for it are found by
        // id.
        if (!report.id.isEmpty()) {
            message->id = report.id;
            m_sent.setId(message->seq, report.id);
        }
    }
    if (!raises(message->status, report.status))
        return;
    // The earlier status is kept so that a played report after read writes no second read line.
    const int before = message->status;
    m_sent.setStatus(message->seq, report.status);
    const RelayHistory::Subject subject = subjectOf(*message);
    switch (report.status) {
    case -1:
        m_history.write(History::eventoNaoEnviado, subject,
                        QStringLiteral("o WhatsApp não enviou a mensagem"));
        break;
    case 1:
        m_history.write(History::eventoServidor, subject);
        break;
    case 2:
        m_history.write(History::eventoEntregue, subject);
        break;
    default:
        // Played says nothing more than read to the shop.
        if (before < 3)
            m_history.write(History::eventoLido, subject);
        break;
    }
}

void DeliveryReports::expire() {
    const QDateTime now = m_clock.now();
    // Each message still undelivered after kNotDeliveredAfterMs is marked, written to history and
    // handed to notDelivered. Afterwards, messages older than kFollowMs are removed from the
    // store.
    for (const SentMessages::Message& message :
         m_sent.undeliveredSince(now.addMSecs(-kNotDeliveredAfterMs))) {
        qCInfo(lcRelay) << "not delivered within a day:" << message.contato << message.arquivo;
        m_sent.setNotDelivered(message.seq);
        m_history.write(History::eventoNaoEntregue, subjectOf(message));
        if (notDelivered)
            notDelivered(message.numero);
    }
    m_sent.removeOlderThan(now.addMSecs(-kFollowMs));
}
