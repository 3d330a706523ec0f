#include "notifier/history/SentMessage.h"

#include "common/history/HistoryRecord.h"
#include "common/history/PhoneForms.h"

bool SentMessage::isProblem() const {
    switch (situacao) {
    case Situacao::NaoEnviado:
    case Situacao::PediuParaNaoReceber:
    case Situacao::SemWhatsApp:
    case Situacao::NaoEntregue:
        return true;
    default:
        return false;
    }
}

QString SentMessage::situacaoText() const {
    const QString hora = situacaoQuando.toLocalTime().toString(QStringLiteral("hh:mm"));
    switch (situacao) {
    case Situacao::AguardandoEnvio:
        return QStringLiteral("Aguardando envio");
    case Situacao::Enviado:
        return QStringLiteral("Enviado");
    case Situacao::NaoEnviado:
        return motivo.isEmpty() ? QStringLiteral(u"Não enviado") : QStringLiteral(u"Não enviado: ") + motivo;
    case Situacao::PediuParaNaoReceber:
        return QStringLiteral(u"Pediu para não receber");
    case Situacao::SemWhatsApp:
        return QStringLiteral("Sem WhatsApp");
    case Situacao::NaoEntregue:
        return QStringLiteral(u"Não entregue");
    case Situacao::Entregue:
        return QStringLiteral(u"Entregue às ") + hora;
    case Situacao::Lido:
        return QStringLiteral(u"Lido às ") + hora;
    case Situacao::VoltouAReceber:
        return QStringLiteral("Voltou a receber");
    }
    return {};
}

QString SentMessage::canalText() const {
    if (canal == History::canalWhatsApp)
        return QStringLiteral("WhatsApp");
    if (canal == History::canalEmail)
        return QStringLiteral("E-mail");
    if (canal == History::canalSms)
        return QStringLiteral("SMS");
    return canal;
}

QString SentMessage::destinoText() const {
    return destino.contains(u'@') ? destino : phoneText(destino);
}

QString SentMessage::dataHoraText() const {
    return quando.toLocalTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"));
}

QString SentMessage::estacaoUsuarioText() const {
    if (estacao.isEmpty() || usuario.isEmpty())
        return estacao + usuario;
    return estacao + u'/' + usuario;
}

QString phoneText(const QString& digits) {
    const QString full = PhoneForms::withCountryCode(digits);
    if (!full.startsWith(u"55") || (full.size() != 12 && full.size() != 13))
        return digits;
    const QStringView area = QStringView(full).sliced(2, 2);
    const QStringView subscriber = QStringView(full).sliced(4);
    const qsizetype split = subscriber.size() - 4;
    return u'(' + area.toString() + QStringLiteral(") ") + subscriber.first(split).toString() + u'-' +
           subscriber.sliced(split).toString();
}
