/*
 * Turns a letter template into one customer's hand-off file. carregaIniCarta picks the model name
 * from the settings. fillLetter decodes the template, fills the caller's shared line buffer with
 * the customer's fields, and writes the buffer in a matching encoding through the atomic hand-off
 * writer.
 */
#include "notifier/lists/LetterTemplates.h"

#include "notifier/lists/ListsLog.h"

#include "common/platform/FileError.h"
#include "common/platform/IniFile.h"
#include "common/text/HandOffFiles.h"
#include "common/text/TextRoutines.h"

#include <QDir>
#include <QFile>

QString carregaIniCarta(const QString& settingsPath) {
    const QString fallback = QStringLiteral("ANIVER 1");
    if (!QFile::exists(settingsPath))
        return fallback;
    // The value is trimmed before the empty test, so a key holding only blanks also gives the
    // fallback.
    const QString value =
        trimBlanks(IniFile::read(settingsPath, QStringLiteral("WHATSAPP"), QStringLiteral("ModeloCarta")));
    return value.isEmpty() ? fallback : value;
}

TextEncoding fillLetter(QStringList& mCarta, const QString& templatePath, const QString& primNome,
                        const std::optional<QString>& nomemp, const QString& handOffPath) {
    // The buffer is emptied before the template is opened, so it is left empty when the open
    // throws.
    mCarta.clear();
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(u"Não foi possível abrir o modelo de carta \"" +
                        QDir::toNativeSeparators(templatePath) + u"\": " + file.errorString());
    const DecodedText decoded = decodeTextFile(file.readAll());
    file.close();

    // mCarta keeps the filled lines after return, so the caller's buffer holds the last letter
    // built.
    mCarta = splitLines(decoded.text);
    FindReplace(QStringLiteral("$$PRIM_NOME"), primNome, mCarta);
    if (nomemp)
        FindReplace(QStringLiteral("[nomemp]"), *nomemp, mCarta);

    // The relay tells UTF-8 from ANSI only by the mark, so a letter from an unmarked UTF-8 template
    // travels with one.
    const TextEncoding written =
        decoded.encoding == TextEncoding::Utf8WithoutMark ? TextEncoding::Utf8 : decoded.encoding;
    // writeFileAtomically fills this with its reason on failure, and the reason goes into the
    // thrown message.
    QString error;
    if (!HandOff::writeFileAtomically(handOffPath, encodeWithByteOrderMark(joinLinesCrLf(mCarta), written),
                                      &error))
        throw FileError(u"Não foi possível gravar o arquivo de envio \"" +
                        QDir::toNativeSeparators(handOffPath) + u"\": " + error);
    qCDebug(lcLists) << "letter written" << handOffPath;
    // The caller gets the encoding read, not the one written: an unmarked UTF-8 template reports
    // Utf8WithoutMark although its letter went out with the mark.
    return decoded.encoding;
}
