#include "relay/devtools/BrowserPlatform.h"

#include "relay/devtools/DevToolsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <functional>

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

// What the process `pid` runs, or empty text when this user may not look.
QString programOf(qint64 pid) {
    QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // A program replaced by an update while it runs.
    if (exe.endsWith(u" (deleted)"))
        exe.chop(10);
    return exe;
}

QList<QByteArray> argumentsOf(qint64 pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    return cmdline.readAll().split('\0');
}

// Whether the live process `pid` is a browser: a program of the browser family, the configured
// one (when it is the program itself, not a script that starts it), or a program started on this
// profile folder. A "Navegador" that is a wrapper script starts a browser whose program is not the
// script, yet it names the profile.
bool isBrowser(qint64 pid, const QString& exe, const QString& program, const QString& userDataDir) {
    static const QStringList family{u"chromium"_qs,      u"chromium-browser"_qs, u"chrome"_qs,
                                    u"google-chrome"_qs, u"headless_shell"_qs,   u"chrome-headless-shell"_qs};
    if (family.contains(QFileInfo(exe).fileName()))
        return true;
    const QString configured = QFileInfo(program).canonicalFilePath();
    if (!configured.isEmpty() && exe == configured)
        return true;
    const QByteArray profileArgument = "--user-data-dir=";
    const QStringList profiles{userDataDir, QFileInfo(userDataDir).absoluteFilePath(),
                               QFileInfo(userDataDir).canonicalFilePath()};
    for (const QByteArray& argument : argumentsOf(pid)) {
        if (argument.startsWith(profileArgument) &&
            profiles.contains(QFile::decodeName(argument.mid(profileArgument.size()))))
            return true;
    }
    return false;
}

// Whether the holder of a lock on this computer, the process `pid`, is still there.
bool heldHere(qint64 pid, const QString& program, const QString& userDataDir) {
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    // A browser that was killed and not yet reaped holds nothing any more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        if (text.mid(text.lastIndexOf(')') + 2, 1) == "Z")
            return false;
    }
    // A live process of that number may be anything now; the lock is held only by a browser.
    const QString exe = programOf(pid);
    if (exe.isEmpty())
        return true; // not ours to look at: leave it
    return isBrowser(pid, exe, program, userDataDir);
}

bool heldByItsHolder(const QString& holder, const QString& program, const QString& userDataDir,
                     const std::function<bool(const QString&)>& leaseLapsed) {
    const qsizetype dash = holder.lastIndexOf(u'-');
    if (dash <= 0)
        return false;
    const QString host = holder.left(dash);
    if (host != QSysInfo::machineHostName())
        return !(leaseLapsed && leaseLapsed(host));
    bool ok = false;
    const qint64 pid = holder.mid(dash + 1).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    return heldHere(pid, program, userDataDir);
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

bool removeStaleProfileLock(const QString& userDataDir, const QString& program,
                            const std::function<bool(const QString& computer)>& leaseLapsed) {
    const QDir dir(userDataDir);
    const QString lock = dir.filePath(QStringLiteral("SingletonLock"));
    const QFileInfo lockInfo(lock);
    if (!lockInfo.isSymLink() && !lockInfo.exists())
        return false;
    const QString holder = readLink(lock);
    if (!holder.isEmpty() && heldByItsHolder(holder, program, userDataDir, leaseLapsed)) {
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
