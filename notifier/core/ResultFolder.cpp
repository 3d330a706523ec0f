/*
 * Finds, in one folder, the file that comes first by name with case ignored and whose extension
 * matches a suffix, and lets the caller skip files it could not mark. firstAddressedTo rebuilds
 * its sorted list only when the folder's directory stamp, the stored stamp's settled flag or the
 * suffix says so, and otherwise reuses it. passOver stores a file's metadata change time, and
 * passedOver keeps skipping that file only while the time still matches. markResultAnnounced
 * renames an announced file by adding "NTF".
 */
#include "notifier/core/ResultFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

ResultFolder::ResultFolder(const QString& folder)
    : m_folder(folder) {}

QString ResultFolder::firstAddressedTo(const QString& suffix) {
    const DirectoryStamp stamp = directoryStamp(m_folder);
    if (!stamp.isValid())
        return {};
    // The cached list is reused only when the stamp is equal, the stored stamp is settled and the
    // suffix is the same; any difference rescans the folder.
    if (!(stamp == m_stamp && m_stamp.settled && suffix == m_suffix)) {
        m_addressed.clear();
        QDirIterator it(m_folder, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            const QString name = it.fileName();
            const qsizetype dot = name.lastIndexOf(u'.');
            if (dot >= 0 && QStringView(name).mid(dot + 1).compare(suffix, Qt::CaseInsensitive) == 0)
                m_addressed << name;
        }
        std::sort(m_addressed.begin(), m_addressed.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        m_stamp = stamp;
        m_suffix = suffix;
        // Names no longer in the folder are dropped, so the passed-over hash does not keep entries
        // for removed files.
        m_passedOver.removeIf(
            [this](QHash<QString, QDateTime>::iterator it) { return !m_addressed.contains(it.key()); });
    }
    for (const QString& name : std::as_const(m_addressed)) {
        if (!passedOver(name))
            return name;
    }
    return {};
}

void ResultFolder::passOver(const QString& fileName) {
    m_passedOver.insert(fileName, QFileInfo(m_folder + fileName).metadataChangeTime());
}

bool ResultFolder::passedOver(const QString& fileName) {
    const auto it = m_passedOver.constFind(fileName);
    if (it == m_passedOver.constEnd())
        return false;
    // Moving a new result in under the same name gives the entry a new change time.
    const QFileInfo info(m_folder + fileName);
    // A missing file or a changed change time erases the entry, so the file is offered again.
    if (info.exists() && info.metadataChangeTime() == it.value())
        return true;
    m_passedOver.erase(it);
    return false;
}

bool markResultAnnounced(const QString& folder, const QString& fileName) {
    const QString path = folder + fileName;
    // The result of moving the older mark is not checked; only the rename of F decides the return
    // value.
    if (QFile::exists(path + u"NTF"))
        QFile::rename(path + u"NTF", path + u"NTF2");
    return QFile::rename(path, path + u"NTF");
}
