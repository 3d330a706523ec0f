#include "notifier/channels/MailText.h"

namespace MailText {

namespace {

QString singleLine(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

bool isPlainAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 127 || c.unicode() < 32)
            return false;
    }
    return true;
}

// Encoded words hold at most 75 characters; whole UTF-8 sequences stay in one word.
QByteArray encodedWords(const QString& text) {
    constexpr int kMaxPayload = 45; // bytes of UTF-8 per word: 60 characters of Base64
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += ' ';
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        if (chunk.size() + bytes.size() > kMaxPayload)
            flush();
        chunk += bytes;
        i += length - 1;
    }
    flush();
    return out;
}

bool needsQuotes(const QString& name) {
    for (const QChar c : name) {
        if (QStringLiteral("()<>[]:;@\\,.\"").contains(c))
            return true;
    }
    return false;
}

} // namespace

QString imagePath(const QString& corpo) {
    if (corpo.trimmed().isEmpty() || !corpo.contains(QStringLiteral("<IMG")))
        return {};
    QString flat = corpo;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    flat.replace(u'\r', u' ');
    flat.replace(u'\n', u' ');
    const qsizetype src = flat.indexOf(QStringLiteral("src="));
    if (src < 0)
        return {};
    const QString rest = flat.mid(src + 5).trimmed();
    const qsizetype quote = rest.indexOf(u'"');
    if (quote < 0)
        return {};
    return rest.left(quote);
}

QByteArray headerText(const QString& text) {
    const QString line = singleLine(text);
    return isPlainAscii(line) ? line.toLatin1() : encodedWords(line);
}

QByteArray mailbox(const QString& displayName, const QString& address) {
    const QByteArray angle = '<' + singleLine(address).trimmed().toUtf8() + '>';
    const QString name = singleLine(displayName).trimmed();
    if (name.isEmpty())
        return angle.mid(1, angle.size() - 2);
    if (!isPlainAscii(name))
        return encodedWords(name) + ' ' + angle;
    if (needsQuotes(name)) {
        QString quoted = name;
        quoted.replace(u'\\', QStringLiteral("\\\\"));
        quoted.replace(u'"', QStringLiteral("\\\""));
        return '"' + quoted.toLatin1() + "\" " + angle;
    }
    return name.toLatin1() + ' ' + angle;
}

QByteArray recipient(const QString& to) {
    const QString line = singleLine(to).trimmed();
    const qsizetype open = line.lastIndexOf(u'<');
    if (open < 0 || !line.endsWith(u'>'))
        return headerText(line);
    QString name = line.left(open).trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    return mailbox(name, addressOf(line));
}

QString addressOf(const QString& recipient) {
    const qsizetype open = recipient.lastIndexOf(u'<');
    const qsizetype close = recipient.lastIndexOf(u'>');
    if (open >= 0 && close > open)
        return recipient.mid(open + 1, close - open - 1).trimmed();
    return recipient.trimmed();
}

} // namespace MailText
