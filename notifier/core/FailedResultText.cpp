/*
 * Builds the failure pop-up for a result file by trying three texts in turn. First comes a sibling
 * ".erro.txt" whose first line names a number without WhatsApp, then a result that starts with the
 * attachment heading and names its attachment and document, and otherwise the plain failure text.
 * Files over 64 KiB are not read, and lines are joined with '\r'.
 */
#include "notifier/core/FailedResultText.h"

#include "common/text/AnsiCodec.h"

#include <QFile>
#include <QStringList>

namespace {

const QString attachmentHeading = QStringLiteral(u"Anexo não enviado pelo WhatsAPP");
const QString clickLine = QStringLiteral("Clique aqui para visualizar!");
// A result is a few lines; anything larger is not one of the relay's attachment results.
constexpr qint64 maxResultSize = 64 * 1024;

// The first line starting with key wins; the rest of that line is trimmed, and a missing key gives
// an empty string.
QString valueOf(const QStringList& lines, QStringView key) {
    for (const QString& line : lines) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    }
    return {};
}

// Cuts after the last '/' or '\': "C:\docs\a.pdf" gives "a.pdf", and a path with neither stays
// whole.
QString fileNameOf(const QString& path) {
    return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

// The relay's error file beside a result whose number has no WhatsApp account names the number.
QString noAccountLine(const QString& path) {
    QFile file(path + QStringLiteral(".erro.txt"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxResultSize)
        return {};
    const QString line = Ansi::decode(file.readLine()).trimmed();
    return line.startsWith(u"Número sem WhatsApp:") ? line : QString();
}

} // namespace

QString failedResultText(const QString& path) {
    const QString plain = QStringLiteral("Falha no envio pelo WhatsAPP\r") + clickLine;
    if (const QString noAccount = noAccountLine(path); !noAccount.isEmpty())
        return QStringLiteral("Falha no envio pelo WhatsAPP\r") + noAccount + u'\r' + clickLine;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxResultSize)
        return plain;
    QString text = Ansi::decode(file.readAll());
    // Dropping CR lets files with CR LF or LF line ends split alike.
    text.remove(u'\r');
    const QStringList lines = text.split(u'\n');
    if (lines.isEmpty() || lines.first() != attachmentHeading)
        return plain;
    const QString anexo = fileNameOf(valueOf(lines, u"Anexo:"));
    const QString documento = valueOf(lines, u"Documento:");
    const QString motivo = valueOf(lines, u"Motivo:");
    // Motivo is optional, but the attachment and the document are not.
    if (anexo.isEmpty() || documento.isEmpty())
        return plain;
    QString detail = anexo + QStringLiteral(" de ") + documento;
    if (!motivo.isEmpty())
        detail += QStringLiteral(": ") + motivo;
    return attachmentHeading + u'\r' + detail + u'\r' + clickLine;
}
