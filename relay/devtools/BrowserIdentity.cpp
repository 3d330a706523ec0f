#include "relay/devtools/BrowserIdentity.h"

#include "common/platform/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kSection = QStringLiteral("Navegador");

// What changes when the browser is replaced or updated.
QString programStamp(const QString& program) {
    const QFileInfo info(program);
    if (!info.exists())
        return {};
    const QFileInfo target(info.canonicalFilePath());
    return QStringLiteral("%1|%2|%3")
        .arg(target.absoluteFilePath())
        .arg(target.size())
        .arg(target.lastModified().toMSecsSinceEpoch());
}

} // namespace

namespace BrowserIdentity {

QString pageUserAgent(const QString& browserUserAgent) {
    QString agent = browserUserAgent;
    agent.replace(QStringLiteral("HeadlessChrome"), QStringLiteral("Chrome"));
    return agent;
}

QString cacheFile(const QString& userDataDir) {
    return QDir(userDataDir).filePath(QStringLiteral("AgenteNavegador.ini"));
}

QString cached(const QString& cacheFile, const QString& program) {
    const QString stamp = programStamp(program);
    if (stamp.isEmpty() || IniFile::read(cacheFile, kSection, QStringLiteral("Programa")) != stamp)
        return {};
    return IniFile::read(cacheFile, kSection, QStringLiteral("UserAgent"));
}

bool store(const QString& cacheFile, const QString& program, const QString& userAgent) {
    const QString stamp = programStamp(program);
    if (stamp.isEmpty() || userAgent.isEmpty())
        return false;
    return IniFile::write(cacheFile, kSection, QStringLiteral("Programa"), stamp) &&
           IniFile::write(cacheFile, kSection, QStringLiteral("UserAgent"), userAgent);
}

} // namespace BrowserIdentity
