// The idle cost of the notifier's result watcher: the real main window over a temporary
// installation whose result folders hold 10,000 results addressed to another workstation each,
// with a running relay copy, so that every 300 ms tick takes the path of a real idle day.
// Usage: bench_idle_notifier [seconds] [files per folder]
#include "IdleFigures.h"
#include "LoggingPrompt.h"

#include "common/platform/Clock.h"
#include "common/platform/Prompt.h"
#include "common/process/ProcessTable.h"
#include "common/text/RelayCopyName.h"
#include "notifier/tray/TfrmPrincipal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>

Q_LOGGING_CATEGORY(lcBench, "qorva.bench")

void qorvaInitResources();

namespace {

bool fillResultFolder(const QString& folder, int files) {
    if (!QDir().mkpath(folder))
        return false;
    for (int n = 0; n < files; ++n) {
        QFile file(folder + u"doc" + QString::number(n) + u".OTHERPC_other");
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// Ends the relay copies of this installation: the one started here and any the watcher started
// again. Each is ended by its id, and only when it runs from this installation's folder.
void endRelayCopies(const QString& installFolder, const QString& name, qint64 startedPid) {
    // The process table shows resolved paths.
    const QString folder = QFileInfo(installFolder).canonicalFilePath() + u'/';
    if (startedPid > 0 && ProcessFileName(startedPid).startsWith(folder))
        ::kill(pid_t(startedPid), SIGTERM);
    for (int tries = 0; tries < 10; ++tries) {
        const qint64 pid = findRunningProcess(name);
        if (pid == 0 || pid == startedPid || !ProcessFileName(pid).startsWith(folder))
            break;
        ::kill(pid_t(pid), SIGTERM);
        startedPid = pid;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qorvaInitResources();
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QCoreApplication::arguments();
    const int seconds = IdleFigures::secondsArgument(arguments, 30);
    const int files = arguments.value(2).toInt() > 0 ? arguments.value(2).toInt() : 10'000;

    // Beside the program rather than in the system's temporary folder: the relay copy's name comes
    // from the installation's first folder, and tests ending their own copies under /tmp must not
    // end this one.
    QTemporaryDir root(QCoreApplication::applicationDirPath() + QStringLiteral("/idle-install-XXXXXX"));
    if (!root.isValid())
        return 1;
    const QString folder = root.path() + QStringLiteral("/Notificacao/");
    if (!fillResultFolder(folder + u"EnvioWhats/Enviados/", files) ||
        !fillResultFolder(folder + u"EnvioWhats/NaoEnviados/", files)) {
        std::fprintf(stderr, "cannot create the result files\n");
        return 1;
    }
    QFile(folder + u"libcef.dll").open(QIODevice::WriteOnly);

    const QString relayName = relayCopyName(folder);
    const QString relayPath = folder + relayName;
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_sleeper"), relayPath)) {
        std::fprintf(stderr, "bench_sleeper must sit beside this program\n");
        return 1;
    }
    qint64 relayPid = 0;
    if (!QProcess::startDetached(relayPath, {}, folder, &relayPid)) {
        std::fprintf(stderr, "cannot start the relay copy\n");
        return 1;
    }

    SystemClock clock;
    LoggingPrompt prompt(lcBench());
    int ticks = 0;
    double cpuPercent = 0;
    double wallSeconds = 0;
    bool announced = false;
    qint64 rss = -1;
    {
        TfrmPrincipal principal(folder, clock, prompt);
        principal.fechaNotificacao().stop();
        if (!principal.startUp()) {
            endRelayCopies(folder, relayName, relayPid);
            return 1;
        }
        // Only the watcher runs from here on.
        principal.timerNotificacao().stop();
        principal.fechaNotificacao().stop();
        QObject::connect(&principal.timerArquivos(), &Timer::timeout, [&ticks] { ++ticks; });
        principal.timerArquivos().start();

        // The first tick lists both folders; what is measured is the steady state after it.
        clock.wait(2000);
        const int ticksBefore = ticks;
        const double cpuBefore = IdleFigures::cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
        QApplication::exec();
        wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        cpuPercent = 100.0 * (IdleFigures::cpuSeconds() - cpuBefore) / wallSeconds;
        ticks -= ticksBefore;
        announced = principal.currentPopup() != nullptr;
        rss = IdleFigures::residentKiB();
    }
    endRelayCopies(folder, relayName, relayPid);

    std::printf("idle_notifier seconds=%.1f files=%d ticks=%d cpu_percent=%.4f rss_kib=%lld announced=%d\n",
                wallSeconds, files, ticks, cpuPercent, static_cast<long long>(rss), announced ? 1 : 0);
    return announced ? 2 : 0;
}
