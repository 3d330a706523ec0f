/*
 * Reads and writes text files in the encoding they came in. The decode functions pick an encoding
 * with detectByteOrderMark, cut the mark off by markLength and decode the rest.
 * encodeWithByteOrderMark writes the same encoding back with its mark, so a file that is decoded
 * and then encoded again keeps its form. Ansi is the fallback throughout, and Ansi::decode also
 * serves for UTF-7.
 */
#include "common/text/TextEncoding.h"

#include "common/text/AnsiCodec.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

TextEncoding detectByteOrderMark(const QByteArray& firstLine) {
    struct Mark {
        QByteArray bytes;
        TextEncoding encoding;
    };
    // The marks are tried in the order listed, and the first one that prefixes the line wins.
    static const Mark marks[] = {
        {QByteArray("\xEF\xBB\xBF", 3), TextEncoding::Utf8},
        {QByteArray("\xFE\xFF", 2), TextEncoding::Utf16BigEndian},
        {QByteArray("\xFF\xFE", 2), TextEncoding::Utf16LittleEndian},
        {QByteArray("\x00\x00\xFE\xFF", 4), TextEncoding::Utf16BigEndian},
        {QByteArray("\xFF\xFE\x00\x00", 4), TextEncoding::Utf16LittleEndian},
        {QByteArray("+/v"), TextEncoding::Utf7},
    };
    for (const Mark& m : marks) {
        if (firstLine.startsWith(m.bytes))
            return m.encoding;
    }
    return TextEncoding::Ansi;
}

TextEncoding ReadBOMandDetectEncoding(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TextEncoding::Ansi;
    // At most 4096 bytes of the first line are read, which is more than any mark needs.
    return detectByteOrderMark(file.readLine(4096));
}

namespace {

qsizetype markLength(TextEncoding e) {
    switch (e) {
    case TextEncoding::Utf8:
        return 3;
    case TextEncoding::Utf16BigEndian:
    case TextEncoding::Utf16LittleEndian:
        return 2;
    // The UTF-7 mark stays in the body. Its "+/v" is therefore decoded as text and written back by
    // the code-page encoder, so the file keeps its start.
    case TextEncoding::Utf7:
    case TextEncoding::Ansi:
    case TextEncoding::Utf8WithoutMark:
        return 0;
    }
    return 0;
}

bool hasNonAscii(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

} // namespace

DecodedText decodeWithByteOrderMark(const QByteArray& bytes) {
    DecodedText out;
    // Four bytes cover the longest mark in the table.
    out.encoding = detectByteOrderMark(bytes.left(4));
    const QByteArray body = bytes.mid(markLength(out.encoding));
    switch (out.encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8WithoutMark:
        out.text = QString::fromUtf8(body);
        break;
    case TextEncoding::Utf16BigEndian:
        out.text = QString(QStringDecoder(QStringDecoder::Utf16BE).decode(body));
        break;
    case TextEncoding::Utf16LittleEndian:
        out.text = QString(QStringDecoder(QStringDecoder::Utf16LE).decode(body));
        break;
    case TextEncoding::Utf7:
        // No UTF-7 decoder at hand; its ASCII subset reads the same in the code page.
    case TextEncoding::Ansi:
        out.text = Ansi::decode(body);
        break;
    }
    return out;
}

DecodedText decodeTextFile(const QByteArray& bytes) {
    // Pure ASCII and empty input fall through to the code page, where every byte decodes to the
    // same character.
    if (detectByteOrderMark(bytes.left(4)) == TextEncoding::Ansi && hasNonAscii(bytes) && isValidUtf8(bytes))
        return {TextEncoding::Utf8WithoutMark, QString::fromUtf8(bytes)};
    return decodeWithByteOrderMark(bytes);
}

QByteArray encodeWithByteOrderMark(const QString& text, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8();
    case TextEncoding::Utf8WithoutMark:
        return text.toUtf8();
    case TextEncoding::Utf16BigEndian: {
        QByteArray body = QStringEncoder(QStringEncoder::Utf16BE).encode(text);
        return QByteArray("\xFE\xFF", 2).append(body);
    }
    case TextEncoding::Utf16LittleEndian: {
        QByteArray body = QStringEncoder(QStringEncoder::Utf16LE).encode(text);
        return QByteArray("\xFF\xFE", 2).append(body);
    }
    case TextEncoding::Utf7:
    case TextEncoding::Ansi:
        break;
    }
    // Ansi and Utf7 end here and give code-page bytes with no mark.
    return Ansi::encode(text);
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Trace: "a\r\nb\n" gives "a" and "b"; "a\n\nb" gives "a", "" and "b"; empty text gives no
    // lines.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QString joinLinesCrLf(const QStringList& lines) {
    QString out;
    // Every line, the last one included, gets CR LF, so an empty list gives empty text.
    for (const QString& line : lines)
        out += line + u"\r\n";
    return out;
}

bool isValidUtf8(const QByteArray& bytes) {
    // A stateless decode of the whole array reports invalid sequences, including one cut off at
    // the end. Empty input counts as valid.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = QString(decoder.decode(bytes));
    return !decoder.hasError();
}
