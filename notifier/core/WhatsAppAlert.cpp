/*
 * Turns one reading of the relay's state file and the waiting-message tally into a tooltip line
 * and at most one pop-up per incident. evaluate feeds a read state to the observer, maps it to a
 * Relay value through relayOf, builds the tooltip, then checks whether sending is both stopped and
 * overdue. m_incident and m_warnedCount last between calls: after a warning, no new one comes
 * until the backlog at least doubles. An incident ends only when the relay is connected, reports
 * no error and nothing waits.
 */
#include "notifier/core/WhatsAppAlert.h"

#include "common/text/RelayCopyName.h"

#include <QStringList>

namespace {

// "14:05" today, "12/12 14:05" on another day.
QString sinceText(const QDateTime& at, const QDateTime& now) {
    return at.date() == now.date() ? at.toString(QStringLiteral("HH:mm"))
                                   : at.toString(QStringLiteral("dd/MM HH:mm"));
}

QString countText(int count) {
    return count == 1 ? QStringLiteral("1 mensagem aguardando")
                      : QStringLiteral("%1 mensagens aguardando").arg(count);
}

// For example, plural(1, u"lida", u"lidas") gives "1 lida", and 3 gives "3 lidas"; 0 takes the
// plural form, "0 lidas".
QString plural(int count, const char16_t* one, const char16_t* many) {
    return QString::number(count) + u' ' + QString::fromUtf16(count == 1 ? one : many);
}

// "Últimas 24 h: 120 enviadas, 100 entregues, 40 lidas", then only the counts that are not 0 of
// messages not delivered, numbers without an account and customers who left the list.
QString countsLine(const RelayStateFile::Contagens& c) {
    QStringList parts{plural(c.enviados, u"enviada", u"enviadas"),
                      plural(c.entregues, u"entregue", u"entregues"), plural(c.lidos, u"lida", u"lidas")};
    if (c.naoEntregues > 0)
        parts.append(plural(c.naoEntregues, u"não entregue", u"não entregues"));
    if (c.semWhatsApp > 0)
        parts.append(plural(c.semWhatsApp, u"sem WhatsApp", u"sem WhatsApp"));
    if (c.descadastrados > 0)
        parts.append(plural(c.descadastrados, u"descadastro", u"descadastros"));
    return QStringLiteral(u"Últimas 24 h: ") + parts.join(u", ");
}

QString toolTipLine(WhatsAppAlert::Relay relay, const RelayStateFile::State& state, int waiting,
                    const QDateTime& now) {
    using Relay = WhatsAppAlert::Relay;
    QString line = QStringLiteral("WhatsApp: ");
    switch (relay) {
    case Relay::Unknown:
        line += QStringLiteral("estado desconhecido");
        break;
    case Relay::NotRunning:
        line += relayName() + QStringLiteral(u" não está em execução");
        break;
    case Relay::Iniciando:
        line += QStringLiteral("iniciando");
        break;
    case Relay::AguardandoLogin:
        line += QStringLiteral("aguardando leitura do QR code desde ") + sinceText(state.desde, now);
        break;
    case Relay::Conectado:
        line += QStringLiteral("conectado");
        break;
    case Relay::Desconectado:
        line += QStringLiteral("desconectado desde ") + sinceText(state.desde, now);
        break;
    case Relay::Reconectando:
        line += QStringLiteral("reconectando desde ") + sinceText(state.desde, now);
        break;
    }
    // The error is added for every known state, NotRunning included; an unreadable file shows
    // none.
    if (relay != Relay::Unknown && !state.erro.isEmpty())
        line += QStringLiteral(u" — ") + RelayStateFile::erroText(state);
    if (waiting > 0)
        line += QStringLiteral(u" — ") + countText(waiting);
    // A relay that stopped long ago says nothing of today.
    if (relay != Relay::Unknown && relay != Relay::NotRunning && state.contagens24h)
        line += u'\n' + countsLine(*state.contagens24h);
    return line;
}

// Connected, yet the last text or file went to the page before the oldest waiting message arrived.
bool sendingStuck(WhatsAppAlert::Relay relay, const RelayStateFile::State& state,
                  const WaitingMessages& waiting) {
    // A relay that never recorded a send counts as stuck as soon as anything waits. Example:
    // oldest waiting at 14:00 and last send at 13:50 gives stuck.
    return relay == WhatsAppAlert::Relay::Conectado && waiting.count > 0 &&
           (!state.ultimoEnvio.isValid() || state.ultimoEnvio < waiting.oldest);
}

QString popupText(WhatsAppAlert::Relay relay, const RelayStateFile::State& state,
                  const WaitingMessages& waiting, const QDateTime& now) {
    using Relay = WhatsAppAlert::Relay;
    const QString first =
        countText(waiting.count) + QStringLiteral(" desde ") + sinceText(waiting.oldest, now);
    QString second = relayName();
    if (!state.erro.isEmpty() && relay != WhatsAppAlert::Relay::Unknown) {
        if (!state.computador.isEmpty())
            second += QStringLiteral(" em ") + state.computador;
        second += QStringLiteral(": ") + RelayStateFile::erroText(state);
    } else if (relay == Relay::NotRunning) {
        second += QStringLiteral(u" não está em execução");
    } else {
        if (!state.computador.isEmpty())
            second += QStringLiteral(" em ") + state.computador;
        // With no recorded send, the oldest waiting time stands in, so the text still names a
        // time.
        const QDateTime lastSent = state.ultimoEnvio.isValid() ? state.ultimoEnvio : waiting.oldest;
        second += relay == Relay::AguardandoLogin ? QStringLiteral(": aguardando QR code")
                  : relay == Relay::Iniciando     ? QStringLiteral(": iniciando")
                  : relay == Relay::Reconectando  ? QStringLiteral(": reconectando")
                  : relay == Relay::Conectado
                      ? QStringLiteral(": conectado, mas nada foi enviado desde ") + sinceText(lastSent, now)
                      : QStringLiteral(": desconectado");
    }
    return first + u'\r' + second;
}

} // namespace

QString WhatsAppAlert::popupTitle() {
    return QStringLiteral("WhatsApp: envio parado");
}

WhatsAppAlert::Relay WhatsAppAlert::relayOf(const RelayStateFile::ReadResult& read,
                                            const QDateTime& now) const {
    using Kind = RelayStateFile::ReadResult::Kind;
    using Estado = RelayStateFile::Estado;
    // An unreadable file is checked first so it stays Unknown. A missing or stale file means
    // NotRunning, whatever estado it last held.
    if (read.kind == Kind::Unreadable)
        return Relay::Unknown;
    if (read.kind == Kind::Missing || m_observer.isStale(now))
        return Relay::NotRunning;
    switch (read.state.estado) {
    case Estado::Iniciando:
        return Relay::Iniciando;
    case Estado::AguardandoLogin:
        return Relay::AguardandoLogin;
    case Estado::Conectado:
        return Relay::Conectado;
    case Estado::Desconectado:
        return Relay::Desconectado;
    case Estado::Encerrado:
        return Relay::NotRunning;
    case Estado::Reconectando:
        return Relay::Reconectando;
    }
    // Reached only when estado holds a value outside the listed cases.
    return Relay::Unknown;
}

// A relay that came up less than the alert's delay ago, on the relay's clock as the reader tracks
// it: it is given the delay to be scanned before anyone is warned.
bool WhatsAppAlert::startingRecently(Relay relay, const RelayStateFile::State& state, int alertaMinutos,
                                     const QDateTime& now) const {
    if (relay != Relay::Iniciando && relay != Relay::AguardandoLogin)
        return false;
    const QDateTime relayNow = m_observer.relayNow(now);
    // Example: desde 14:00, relay clock 14:07, alertaMinutos 10: 420 < 600, so the relay is still
    // given time. An invalid relay time means not recent.
    return relayNow.isValid() && state.desde.secsTo(relayNow) < qint64(alertaMinutos) * 60;
}

WhatsAppAlert::Outcome WhatsAppAlert::evaluate(const Input& input, const QDateTime& now) {
    Outcome outcome;
    if (!input.relayInstalled)
        return outcome;
    // Only a state that was read feeds the observer; missing or unreadable reads leave what it
    // tracks as it was.
    if (input.state.kind == RelayStateFile::ReadResult::Kind::Read)
        m_observer.saw(input.state.state, now);
    const Relay relay = relayOf(input.state, now);
    const WaitingMessages& waiting = input.waiting;
    outcome.toolTipLine = toolTipLine(relay, input.state.state, waiting.count, now);

    const bool failing = relay != Relay::Unknown && !input.state.state.erro.isEmpty();
    if (relay == Relay::Conectado && waiting.count == 0 && !failing) {
        m_incident = false; // connected again with the backlog drained: the next stop is news
        return outcome;
    }
    const RelayStateFile::State& state = input.state.state;
    // Stopped means: an error is reported, or a known state other than connected past its starting
    // grace, or connected but stuck. Unknown with no error alone never counts as stopped.
    const bool stopped = failing ||
                         (relay != Relay::Unknown && relay != Relay::Conectado &&
                          !startingRecently(relay, state, input.alertaMinutos, now)) ||
                         sendingStuck(relay, state, waiting);
    // Example: alertaMinutos 10, oldest at 14:00, now 14:10: 600 >= 600, so the wait is overdue.
    const bool overdue = waiting.count > 0 && waiting.oldest.isValid() &&
                         waiting.oldest.secsTo(now) >= qint64(input.alertaMinutos) * 60;
    // An alertaMinutos of zero or less switches warnings off entirely.
    if (input.alertaMinutos <= 0 || !stopped || !overdue)
        return outcome;
    // Example: warned when 3 messages waited; the same incident warns again only once 6 or more
    // wait.
    if (m_incident && waiting.count < 2 * m_warnedCount)
        return outcome;
    m_incident = true;
    m_warnedCount = waiting.count;
    outcome.popup = popupText(relay, state, waiting, now);
    return outcome;
}
