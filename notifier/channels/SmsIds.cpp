#include "notifier/channels/SmsIds.h"

#include "common/platform/IniFile.h"
#include "common/platform/UserError.h"
#include "notifier/channels/Conversions.h"

#include <QLockFile>

namespace SmsIds {

namespace {

// The lock is held for one read and one write of a small file; another notifier never keeps it
// longer than that, so a short wait is enough, and a lock left by a process that died is taken over.
constexpr int kLockWaitMs = 3000;

} // namespace

qint64 reserve(const QString& settingsPath, int count) {
    QLockFile lock(settingsPath + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        const QString reason =
            lock.error() == QLockFile::LockFailedError
                ? QStringLiteral(u"o arquivo está em uso por outro programa")
                : QStringLiteral(u"não foi possível criar a trava %1.lock").arg(settingsPath);
        throw UserError(QStringLiteral(u"Não foi possível reservar o número das mensagens SMS em %1: %2.")
                            .arg(settingsPath, reason));
    }
    const qint64 stored =
        StrToInt(IniFile::read(settingsPath, QStringLiteral("SMS"), QStringLiteral("IDSMS")));
    if (count <= 0)
        return stored + 1;
    QString error;
    if (!IniFile::write(settingsPath, QStringLiteral("SMS"), QStringLiteral("IDSMS"),
                        QString::number(stored + count), &error))
        throw UserError(QStringLiteral(u"Não foi possível gravar o número das mensagens SMS em %1: %2. "
                                       u"Nenhuma mensagem foi enviada.")
                            .arg(settingsPath, error));
    return stored + 1;
}

} // namespace SmsIds
