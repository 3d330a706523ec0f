#include "relay/devtools/BrowserPlatform.h"

#include "relay/devtools/DevToolsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <unistd.h>

namespace {

// The lock is a symbolic link whose target names the holder as "<host>-<pid>".
QString readLink(const QString& path) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, n)) : QString();
}

bool lockHeldByRunningBrowser(const QString& holder, const QString& program) {
    const qsizetype dash = holder.lastIndexOf(u'-');
    if (dash <= 0)
        return false;
    if (holder.left(dash) != QSysInfo::machineHostName())
        return false; // another computer's lock in a profile that is ours alone
    bool ok = false;
    const qint64 pid = holder.mid(dash + 1).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    // A browser that was killed and not yet reaped holds nothing any more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        if (text.mid(text.lastIndexOf(')') + 2, 1) == "Z")
            return false;
    }
    // A live process of that number may be anything now; the lock is held only by the browser.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (exe.isEmpty())
        return true; // not ours to look at: leave it
    const QString browser = QFileInfo(program).canonicalFilePath();
    return browser.isEmpty() || exe == browser || exe.startsWith(browser + u" ");
}

} // namespace

namespace BrowserPlatform {

QString defaultProgram() {
    // The package's program itself: its wrapper script in /usr/bin adds nothing we want.
    return QStringLiteral("/usr/lib/chromium/chromium");
}

bool runningAsRoot() {
    return geteuid() == 0;
}

bool removeStaleProfileLock(const QString& userDataDir, const QString& program) {
    const QDir dir(userDataDir);
    const QString lock = dir.filePath(QStringLiteral("SingletonLock"));
    const QFileInfo lockInfo(lock);
    if (!lockInfo.isSymLink() && !lockInfo.exists())
        return false;
    const QString holder = readLink(lock);
    if (!holder.isEmpty() && lockHeldByRunningBrowser(holder, program)) {
        qCInfo(lcDevTools) << "the profile" << userDataDir << "is in use by" << holder;
        return false;
    }
    bool removed = false;
    for (const char* name : {"SingletonLock", "SingletonSocket", "SingletonCookie"}) {
        const QString path = dir.filePath(QLatin1String(name));
        if ((QFileInfo(path).isSymLink() || QFileInfo::exists(path)) && QFile::remove(path))
            removed = true;
    }
    if (removed)
        qCInfo(lcDevTools) << "removed the profile lock left by" << (holder.isEmpty() ? u"?"_qs : holder);
    return removed;
}

} // namespace BrowserPlatform
