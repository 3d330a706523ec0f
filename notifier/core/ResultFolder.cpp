#include "notifier/core/ResultFolder.h"

#include <QDir>
#include <QFile>

ResultFolder::ResultFolder(const QString& folder)
    : m_folder(folder) {}

QString ResultFolder::firstAddressedTo(const QString& suffix) {
    const DirectoryStamp stamp = directoryStamp(m_folder);
    if (!stamp.isValid())
        return {};
    if (!(stamp == m_stamp && m_stamp.settled)) {
        QDir dir(m_folder);
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        m_names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        m_stamp = stamp;
    }
    for (const QString& name : std::as_const(m_names)) {
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot >= 0 && QStringView(name).mid(dot + 1).compare(suffix, Qt::CaseInsensitive) == 0 &&
            !m_passedOver.contains(name))
            return name;
    }
    return {};
}

bool markResultAnnounced(const QString& folder, const QString& fileName) {
    const QString path = folder + fileName;
    if (QFile::exists(path + u"NTF"))
        QFile::rename(path + u"NTF", path + u"NTF2");
    return QFile::rename(path, path + u"NTF");
}
