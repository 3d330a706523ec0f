/*
 * Turns letter bytes into text and back again. HTML letters are decoded by byte-order mark first,
 * then by a declared character set, then by a UTF-8 check, with Windows-1252 as the last resort,
 * and they are always encoded as UTF-8 that declares itself. SMS models go through the shared text
 * routines and are written through a QSaveFile.
 */
#include "notifier/composers/LetterFile.h"

#include "common/platform/FileError.h"
#include "common/text/AnsiCodec.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace LetterFile {

namespace {

// The character set named by a <meta charset=...> or <meta http-equiv=... content="...charset=...">
// near the start of the letter, in lower case; empty when there is none.
QString declaredCharset(const QByteArray& bytes) {
    // Only the first 4096 bytes are searched. They are read as Latin-1 so that each byte becomes
    // one character and the pattern can run before the encoding is known; `<meta charset="UTF-8">`
    // gives "utf-8".
    static const QRegularExpression meta(
        QStringLiteral(R"(<meta[^>]*charset\s*=\s*["']?\s*([A-Za-z0-9_:.\-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(bytes.left(4096));
    const QRegularExpressionMatch m = meta.match(head);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// True when the text survives a round trip through Windows-1252; a character that encoding cannot
// hold comes back changed.
bool fitsAnsi(const QString& text) {
    return Ansi::decode(Ansi::encode(text)) == text;
}

} // namespace

QString decodeHtml(const QByteArray& bytes) {
    const DecodedText marked = decodeWithByteOrderMark(bytes);
    // A byte-order mark found by the shared routine decides outright; only bytes without one go on
    // to the checks below.
    if (marked.encoding != TextEncoding::Ansi)
        return marked.text;
    const QString charset = declaredCharset(bytes);
    if (charset == u"utf-8" || charset == u"utf8")
        return QString::fromUtf8(bytes);
    // A declared charset other than UTF-8, such as "iso-8859-1", skips this test, so that letter
    // is read as Windows-1252 even when its bytes are valid UTF-8.
    if (charset.isEmpty() && isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    // Windows-1252, also for the Latin-1 names that browsers read as Windows-1252.
    return Ansi::decode(bytes);
}

QByteArray encodeHtml(const QString& documentHtml) {
    static const QRegularExpression oldMeta(QStringLiteral(R"(<meta[^>]*charset[^>]*>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression headOpen(QStringLiteral(R"(<head(\s[^>]*)?>)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doctype(QStringLiteral(R"(^\s*<!doctype)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString html = documentHtml;
    // Every existing declaration is removed so that the one inserted below is the only one in the
    // file.
    html.remove(oldMeta);
    const QString meta = QStringLiteral("<meta charset=\"utf-8\">");
    const QRegularExpressionMatch head = headOpen.match(html);
    if (head.hasMatch())
        html.insert(head.capturedEnd(), meta);
    else
        html.prepend(u"<head>"_qs + meta + u"</head>");
    // The doctype is prepended after the head is placed, so it stays first even when the head
    // itself had to be prepended.
    if (!doctype.match(html).hasMatch())
        html.prepend(u"<!DOCTYPE html>\r\n"_qs);
    return html.toUtf8();
}

DecodedText readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(u"Não foi possível abrir o arquivo \""_qs + path + u"\": "_qs + file.errorString());
    return decodeTextFile(file.readAll());
}

bool writeText(const QString& path, const QString& text, TextEncoding encoding) {
    if (encoding == TextEncoding::Ansi && !fitsAnsi(text))
        encoding = TextEncoding::Utf8;
    // Lines are split and joined again so that every line end comes out as CR LF, whatever mix the
    // text had.
    const QString crlf = joinLinesCrLf(splitLines(text));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(encodeWithByteOrderMark(crlf, encoding));
    return file.commit();
}

} // namespace LetterFile
