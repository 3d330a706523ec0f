#include "notifier/channels/ZenviaRequests.h"

#include "common/text/AnsiCodec.h"

#include <QList>

namespace ZenviaRequests {

namespace {

// A whole number as JSON writes one: an optional minus, then 0 or digits without a leading zero.
bool isJsonInteger(const QString& text) {
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    if (start == text.size())
        return false;
    if (text[start] == u'0')
        return text.size() == start + 1;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

} // namespace

QString jsonString(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'\b':
            out += u"\\b";
            break;
        case u'\f':
            out += u"\\f";
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QString schedule(const QDate& today) {
    return today.toString(u"yyyy-MM-dd") + u"T00:00:00.000Z";
}

QString messageObject(const QString& from, const QString& celular, const QDate& today, const QString& msg,
                      qint64 id) {
    return u"{\"from\":" + jsonString(from) + u",\"to\":" + jsonString(u"55" + celular) + u",\"schedule\":" +
           jsonString(schedule(today)) + u",\"msg\":" + jsonString(msg) +
           u",\"callbackOption\":\"NONE\",\"id\":" + jsonString(QString::number(id)) + u",\"flashSms\":true}";
}

QString batchBody(const QString& campanha, const QString& mensagens) {
    const QString campaign = campanha.trimmed();
    // The campaign goes out as a bare number when JSON reads it as that very number; anything else
    // ("007", a name) stays a JSON string, so that a setting can never break or reshape the request.
    const QString aggregate = isJsonInteger(campaign) ? campaign : jsonString(campanha);
    return u"{\"sendSmsMultiRequest\":{\"aggregateId\":" + aggregate + u",\"sendSmsRequestList\":[" +
           mensagens.chopped(qMin<qsizetype>(1, mensagens.size())) + u"]}}";
}

QString testBody(const QString& celular, const QString& campanha, qint64 id, const QDate& today) {
    return u"{\"sendSmsRequest\":{\"from\":\"ENVIO\",\"to\":" + jsonString(u"55" + celular) +
           u",\"schedule\":" + jsonString(schedule(today)) +
           u",\"msg\":\"SMS recebido com sucesso!\",\"callbackOption\":\"NONE\",\"id\":" +
           jsonString(QString::number(id)) + u",\"aggregateId\":" + jsonString(campanha) +
           u",\"flashSms\":true}}";
}

QList<QByteArray> headers(const QString& conta, const QString& senha) {
    return {
        "Authorization: Basic " + Ansi::encode(QString(conta + u':' + senha)).toBase64(),
        "Accept: application/json",
        "Content-Type: application/json",
        "Connection: Keep-Alive",
        // The value itself begins with the header's name; the provider has always been sent it so.
        "User-Agent: User-Agent:Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Chrome/58.0.3029.96 Safari/537.36",
    };
}

} // namespace ZenviaRequests
