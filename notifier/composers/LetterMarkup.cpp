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
    return html.size();
}

} // namespace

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
        if (name >= n || !isNameStart(html[name])) {
            out += u'<';
            i = lt + 1;
            continue;
        }
        qsizetype nameEnd = name;
        while (nameEnd < n &&
               (html[nameEnd].isLetterOrNumber() || html[nameEnd] == u'-' || html[nameEnd] == u':'))
            ++nameEnd;
        const qsizetype end = tagEnd(html, nameEnd);
        out += QStringView(html).mid(lt, name - lt);
        out += html.mid(name, nameEnd - name).toUpper();
        out += QStringView(html).mid(nameEnd, end - nameEnd);
        i = end;
    }
    return out;
}

QString imagePathsOnDisk(const QString& html, const QUrl& base) {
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
