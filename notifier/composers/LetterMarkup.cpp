/*
 * Finds and rewrites parts of a letter's HTML by scanning its text rather than parsing it. findTag
 * and tagEnd locate tags while skipping quoted values, bodyRange uses them to mark the BODY
 * element's span, and bodyOf and withBody read or replace that span. The remaining functions
 * rewrite markup on its way out (the editor's style markers, element-name case, picture sources)
 * or refuse pictures a letter may not carry.
 */
#include "notifier/composers/LetterMarkup.h"

#include "notifier/channels/SmtpMail.h"

#include <QRegularExpression>
#include <QUrl>

namespace LetterMarkup {

namespace {

bool isNameStart(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The end (one past the ">") of the tag that starts at `from`, skipping quoted values.
qsizetype tagEnd(const QString& html, qsizetype from) {
    // A quote opens a value only outside another value, so the ">" in `alt="a>b"` does not end the
    // tag.
    QChar quote;
    for (qsizetype i = from; i < html.size(); ++i) {
        const QChar c = html[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    // A tag with no ">" runs to the end of the text.
    return html.size();
}

// Where the BODY element stands in `document`: [start, end), and whether it has a tag of its own.
struct BodyRange {
    qsizetype start = 0;
    qsizetype end = 0;
    bool tagged = false;
    bool closed = false;
};

// The position of the first tag named `name` (without "<"), at or after `from`; -1 when none.
qsizetype findTag(const QString& html, QStringView name, qsizetype from) {
    // The match ignores case, must follow "<", and must end at a blank, ">", "/" or the end of the
    // text. So "<BODY>" counts, while "<bodyx" and a bare "body" in the text do not; the result is
    // the position of the "<".
    for (qsizetype at = from; (at = html.indexOf(name, at, Qt::CaseInsensitive)) >= 0; at += name.size()) {
        if (at == 0 || html[at - 1] != u'<')
            continue;
        const qsizetype next = at + name.size();
        if (next >= html.size() || html[next].isSpace() || html[next] == u'>' || html[next] == u'/')
            return at - 1;
    }
    return -1;
}

BodyRange bodyRange(const QString& document) {
    BodyRange range;
    const qsizetype htmlClose = findTag(document, u"/html", 0);
    // Without "</html" the body may run to the end of the document.
    range.end = htmlClose < 0 ? document.size() : htmlClose;
    const qsizetype open = findTag(document, u"body", 0);
    if (open >= 0) {
        range.tagged = true;
        range.start = open;
        // The closing tag is searched only past the end of the opening one.
        const qsizetype close = findTag(document, u"/body", tagEnd(document, open));
        if (close >= 0) {
            range.closed = true;
            range.end = tagEnd(document, close);
        } else {
            // An unclosed BODY runs to "</html" or the end, but never ends inside its own opening
            // tag.
            range.end = qMax(range.end, tagEnd(document, open));
        }
        return range;
    }
    // No BODY tag: what follows the head, the HTML tag or a doctype.
    for (QStringView after : {u"/head", u"html", u"!doctype"}) {
        const qsizetype tag = findTag(document, after, 0);
        if (tag >= 0) {
            range.start = tagEnd(document, tag);
            break;
        }
    }
    // Keeps the span from running backwards when "</html" stands before the start found.
    range.end = qMax(range.end, range.start);
    return range;
}

} // namespace

QString bodyOf(const QString& document) {
    const BodyRange range = bodyRange(document);
    const QStringView body = QStringView(document).mid(range.start, range.end - range.start);
    if (!range.tagged)
        return u"<body>"_qs + body.trimmed().toString() + u"</body>";
    if (!range.closed)
        return body.trimmed().toString() + u"</body>";
    return body.toString();
}

QString withBody(const QString& document, const QString& body) {
    const BodyRange range = bodyRange(document);
    QString out = document;
    out.replace(range.start, range.end - range.start, body);
    return out;
}

QString editorBody(const QString& editorHtml) {
    static const QRegularExpression style(QStringLiteral(R"re( style="([^"]*)")re"));
    // Matches one "-qt-" property with its value and an optional ";", such as
    // "-qt-block-indent:0;".
    static const QRegularExpression qtProperty(QStringLiteral(R"(\s*-qt-[a-z-]+\s*:[^;]*;?)"));
    static const QRegularExpression paragraph(QStringLiteral(R"(^<(?:p|li)\b)"));
    const QString body = bodyOf(editorHtml);
    QString out;
    out.reserve(body.size());
    qsizetype last = 0;
    for (const QRegularExpressionMatch& m : style.globalMatch(body)) {
        out += QStringView(body).mid(last, m.capturedStart() - last);
        // Example: `<p style="-qt-block-indent:0; margin-top:0px;">` keeps "margin-top:0px;",
        // which the paragraph case below turns into "white-space:pre-wrap; margin-top:0px;".
        QString value = m.captured(1).remove(qtProperty).trimmed();
        // The editor's head keeps runs of blanks in paragraphs; the letter goes without that head.
        const QStringView tag = QStringView(body).mid(0, m.capturedStart());
        // The owning tag starts at the last "<" before the attribute; the `\b` in the pattern
        // keeps "<pre" and "<link" out of the paragraph case.
        const qsizetype open = tag.lastIndexOf(u'<');
        if (open >= 0 && paragraph.match(tag.mid(open).toString()).hasMatch())
            value = QString(u"white-space:pre-wrap; "_qs + value).trimmed();
        // A style left empty is dropped together with its attribute.
        if (!value.isEmpty())
            out += u" style=\""_qs + value + u'"';
        last = m.capturedEnd();
    }
    out += QStringView(body).mid(last);
    return out;
}

QString upperCaseElementNames(const QString& html) {
    QString out;
    out.reserve(html.size());
    qsizetype i = 0;
    const qsizetype n = html.size();
    while (i < n) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0) {
            out += QStringView(html).mid(i);
            break;
        }
        out += QStringView(html).mid(i, lt - i);
        // Comments are copied unchanged up to "-->", or to the end of the text when unclosed.
        if (QStringView(html).mid(lt).startsWith(u"<!--")) {
            const qsizetype close = html.indexOf(u"-->", lt + 4);
            const qsizetype end = close < 0 ? n : close + 3;
            out += QStringView(html).mid(lt, end - lt);
            i = end;
            continue;
        }
        qsizetype name = lt + 1;
        if (name < n && html[name] == u'/')
            ++name;
        // A "<" not followed by a letter (after an optional "/"), as in "a < b" or "<!DOCTYPE", is
        // copied as text, and the scan goes on from the next character.
        if (name >= n || !isNameStart(html[name])) {
            out += u'<';
            i = lt + 1;
            continue;
        }
        qsizetype nameEnd = name;
        while (nameEnd < n &&
               (html[nameEnd].isLetterOrNumber() || html[nameEnd] == u'-' || html[nameEnd] == u':'))
            ++nameEnd;
        // Only the name is upper-cased; the rest of the tag up to its ">" is copied as it stands,
        // quoted values included.
        const qsizetype end = tagEnd(html, nameEnd);
        out += QStringView(html).mid(lt, name - lt);
        out += html.mid(name, nameEnd - name).toUpper();
        out += QStringView(html).mid(nameEnd, end - nameEnd);
        i = end;
    }
    return out;
}

QString imagePathsOnDisk(const QString& html, const QUrl& base) {
    // Only double-quoted src values of IMG tags are rewritten; everything between matches is
    // copied as is.
    static const QRegularExpression imgSrc(QStringLiteral(R"((<img\b[^>]*?\ssrc=")([^"]*)("))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& m : imgSrc.globalMatch(html)) {
        out += QStringView(html).mid(last, m.capturedStart(2) - last);
        // The serialiser writes "&" in values as "&amp;".
        QString source = m.captured(2).trimmed();
        source.replace(u"&amp;"_qs, u"&"_qs);
        const QUrl url(source);
        if (url.isLocalFile())
            out += url.toLocalFile();
        else if (!source.isEmpty() && url.isRelative() && !source.startsWith(u'/') && base.isLocalFile())
            out += base.resolved(url).toLocalFile();
        else
            out += m.captured(2);
        last = m.capturedEnd(2);
    }
    out += QStringView(html).mid(last);
    return out;
}

QString recusaImagens(const QString& html) {
    // The checks run on an upper-cased copy, so "<img" and ".png" count in any case.
    const QString upper = html.toUpper();
    if (upper.count(u"<IMG"_qs) >= 2)
        return QStringLiteral(u"Não é possível inserir mais de uma imagem!");
    for (const QString& ext : {u".BMP"_qs, u".GIF"_qs, u".PNG"_qs}) {
        if (upper.contains(ext))
            return QStringLiteral(u"Para exportação html é permitido apenas imagem com extensão .jpg!");
    }
    return QString();
}

QString recusaAnexo(const QString& html) {
    const LetterPicture picture = letterPicture(html);
    QString problem;
    // The letter may go only with no picture, with a link, or with a file for which pictureProblem
    // reports nothing.
    switch (picture.kind) {
    case LetterPicture::Kind::None:
    case LetterPicture::Kind::Link:
        return QString();
    case LetterPicture::Kind::File:
        problem = pictureProblem(picture.file);
        if (problem.isEmpty())
            return QString();
        return QStringLiteral(u"A imagem \"%1\" não pode ser enviada: %2.").arg(picture.file, problem);
    case LetterPicture::Kind::Refused:
        break;
    }
    return QStringLiteral(u"A imagem \"%1\" não pode ser enviada: use uma imagem JPEG do computador ou "
                          u"um endereço https://.")
        .arg(picture.source);
}

} // namespace LetterMarkup
