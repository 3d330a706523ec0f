/*
 * Prepares text for mail headers. Line breaks are folded into spaces so that a value cannot start
 * a new header line. Printable ASCII passes as is; anything else is written as UTF-8 Base64
 * encoded words. The address helpers build "name <address>" mailboxes, quoting or encoding the
 * name, and split a recipient typed as a name plus an angle address. imagePath takes the src of
 * the first IMG tag from an HTML body with a small attribute scanner.
 */
#include "notifier/channels/MailText.h"

namespace MailText {

namespace {

QString singleLine(const QString& text) {
    QString out = text;
    // CR LF is replaced first, so one line break becomes one space rather than two.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

bool isPlainAscii(const QString& text) {
    for (const QChar c : text) {
        // Control characters also count as not plain, so a tab, for example, forces encoding.
        if (c.unicode() >= 127 || c.unicode() < 32)
            return false;
    }
    return true;
}

// Encoded words hold at most 75 characters; whole UTF-8 sequences stay in one word.
QByteArray encodedWords(const QString& text) {
    // 45 bytes become 60 Base64 characters; adding "=?UTF-8?B?" (10) and "?=" (2) makes a
    // 72-character word.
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
        // A surrogate pair is taken whole so that its four UTF-8 bytes stay in one word; a high
        // surrogate in the last position is taken alone.
        qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        // For example, with 44 bytes in the chunk, a 2-byte "é" would make 46, which is over 45,
        // so the word is flushed and "é" starts the next one.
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
        // These are the header specials; a name holding any of them is written as a quoted string.
        if (QStringLiteral("()<>[]:;@\\,.\"").contains(c))
            return true;
    }
    return false;
}

} // namespace

QString imagePath(const QString& corpo) {
    if (corpo.trimmed().isEmpty())
        return {};
    // The first IMG element: "<IMG" followed by the end of its name.
    qsizetype tag = -1;
    // "<IMG" is matched case-sensitively. A hit followed by another name character, as in "<IMGX",
    // is skipped and the search resumes after it. When there are no more hits, tag ends at -1.
    for (qsizetype from = 0; (tag = corpo.indexOf(QStringLiteral("<IMG"), from)) >= 0; from = tag + 4) {
        const qsizetype next = tag + 4;
        if (next >= corpo.size() || corpo[next].isSpace() || corpo[next] == u'>' || corpo[next] == u'/')
            break;
    }
    if (tag < 0)
        return {};
    // Its attributes, up to the ">" that closes the tag outside any quoted value.
    qsizetype i = tag + 4;
    const qsizetype n = corpo.size();
    while (i < n) {
        while (i < n && (corpo[i].isSpace() || corpo[i] == u'/'))
            ++i;
        // Reaching ">" or the end of the text before any src attribute gives empty text.
        if (i >= n || corpo[i] == u'>')
            return {};
        const qsizetype nameStart = i;
        while (i < n && !corpo[i].isSpace() && corpo[i] != u'=' && corpo[i] != u'>' && corpo[i] != u'/')
            ++i;
        const QStringView name = QStringView(corpo).mid(nameStart, i - nameStart);
        while (i < n && corpo[i].isSpace())
            ++i;
        QString value;
        bool closed = true;
        if (i < n && corpo[i] == u'=') {
            ++i;
            while (i < n && corpo[i].isSpace())
                ++i;
            if (i < n && (corpo[i] == u'"' || corpo[i] == u'\'')) {
                const QChar quote = corpo[i];
                const qsizetype end = corpo.indexOf(quote, i + 1);
                // An unclosed quote makes the value run to the end of the text, and when that
                // attribute is src the result is empty.
                closed = end >= 0;
                value = corpo.mid(i + 1, (closed ? end : n) - i - 1);
                i = closed ? end + 1 : n;
            } else {
                // An unquoted value ends at a blank or ">", so a "/" inside it is kept.
                const qsizetype valueStart = i;
                while (i < n && !corpo[i].isSpace() && corpo[i] != u'>')
                    ++i;
                value = corpo.mid(valueStart, i - valueStart);
            }
        }
        // For example, <IMG alt="a > b" SRC='c:\fotos\x.jpg'> skips the alt value whole, including
        // its ">", matches SRC whatever its case, and gives c:\fotos\x.jpg.
        if (name.compare(u"src", Qt::CaseInsensitive) == 0) {
            if (!closed)
                return {};
            value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            value.replace(u'\r', u' ');
            value.replace(u'\n', u' ');
            return value.trimmed();
        }
    }
    return {};
}

QByteArray headerText(const QString& text) {
    const QString line = singleLine(text);
    // toLatin1 loses nothing here, because isPlainAscii has already allowed only codes 32 to 126.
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
        // Backslashes are escaped before quotes; otherwise the backslash added before each quote
        // would be doubled.
        quoted.replace(u'\\', QStringLiteral("\\\\"));
        quoted.replace(u'"', QStringLiteral("\\\""));
        return '"' + quoted.toLatin1() + "\" " + angle;
    }
    return name.toLatin1() + ' ' + angle;
}

QByteArray recipient(const QString& to) {
    const QString line = singleLine(to).trimmed();
    // lastIndexOf finds the final "<", so a "<" inside the name does not split it. Text that does
    // not end in ">" is treated as plain header text.
    const qsizetype open = line.lastIndexOf(u'<');
    if (open < 0 || !line.endsWith(u'>'))
        return headerText(line);
    QString name = line.left(open).trimmed();
    // Surrounding quotes are removed so that mailbox() does not escape them and quote the name a
    // second time.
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
