/*
 * Hands out SMS message ids from the counter in the settings file, reserving a whole block of ids
 * in one locked read-modify-write.
 */
#include "notifier/channels/SmsIds.h"

#include "common/platform/IniFile.h"
#include "common/platform/LockedIniFile.h"
#include "common/platform/UserError.h"
#include "notifier/channels/Conversions.h"

namespace SmsIds {

// Example: with 41 stored and a count of 3, it writes 44 and returns 42, so the send uses ids 42,
// 43 and 44. A count of 0 or less reads without the lock, writes nothing and returns the stored
// number plus one.
qint64 reserve(const QString& settingsPath, int count) {
    // A rewrite replaces the file whole: reading alone needs no lock.
    if (count <= 0)
        return StrToInt(IniFile::read(settingsPath, QStringLiteral("SMS"), QStringLiteral("IDSMS"))) + 1;
    qint64 stored = 0;
    bool read = false;
    QString error;
    const bool written = LockedIniFile::update(
        settingsPath,
        [&](QStringList& lines) {
            stored = StrToInt(IniFile::valueIn(lines, QStringLiteral("SMS"), QStringLiteral("IDSMS")));
            read = true;
            IniFile::setValueIn(lines, QStringLiteral("SMS"), QStringLiteral("IDSMS"),
                                QString::number(stored + count));
        },
        &error);
    // read tells the two failures apart: if the callback never ran, the lock or the read failed;
    // if it ran, the new number was computed but could not be written.
    if (!written && !read)
        throw UserError(QStringLiteral(u"Não foi possível reservar o número das mensagens SMS em %1: %2.")
                            .arg(settingsPath, error));
    if (!written)
        throw UserError(QStringLiteral(u"Não foi possível gravar o número das mensagens SMS em %1: %2. "
                                       u"Nenhuma mensagem foi enviada.")
                            .arg(settingsPath, error));
    return stored + 1;
}

} // namespace SmsIds
