#include "notifier/tray/NotificationSound.h"

#include "notifier/core/CoreLog.h"

#include "common/platform/UserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSoundEffect>
#include <QUrl>

namespace {}

NotificationSound::NotificationSound() = default;
NotificationSound::~NotificationSound() = default;

void NotificationSound::ExecutarAudio(const QString& resourceID) {
    QFile resource(u":/sounds/"_qs + resourceID + u".wav"_qs);
    if (!resource.open(QIODevice::ReadOnly)) {
        qCDebug(lcCore) << "no sound resource" << resourceID;
        return;
    }
    const QByteArray wav = resource.readAll();

    // Written afresh each time (not QFile::copy, which would keep the resource's read-only mode and
    // then refuse to replace the file next time).
    // The user's own place: in a shared one another user's file of this name could not be replaced.
    const QString folder = userTempFolder();
    if (folder.isEmpty()) {
        qCDebug(lcCore) << "no temporary folder of the user's own for the sound";
        return;
    }
    const QString path = QDir(folder).filePath(u"Message.wav"_qs);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(wav) != wav.size() || !out.commit()) {
        qCDebug(lcCore) << "cannot write" << path << out.errorString();
        return;
    }

    if (!m_effect)
        m_effect = std::make_unique<QSoundEffect>();
    const QUrl source = QUrl::fromLocalFile(path);
    if (m_effect->source() != source)
        m_effect->setSource(source);
    // Never wait for the end: without an audio device the effect reports "playing" forever.
    m_effect->play();
}
