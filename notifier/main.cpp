#include "common/platform/Clock.h"
#include "common/platform/ProgramFolder.h"
#include "common/process/ProcessTable.h"
#include "common/widgets/MessageBoxPrompt.h"
#include "notifier/core/CrashLog.h"
#include "notifier/core/NotifierTitles.h"
#include "notifier/core/SingleInstance.h"
#include "notifier/historywindow/HistoryWindows.h"
#include "notifier/lists/CustomerListWindows.h"
#include "notifier/settings/SettingsWindows.h"
#include "notifier/tray/ActivityTrail.h"
#include "notifier/tray/TfrmPrincipal.h"

#include <QApplication>

void qorvaInitResources();

int main(int argc, char** argv) {
    const QString folder = programFolder();

    // A second notifier of the same user from the same folder ends before it shows anything.
    ProcessTable processos;
    ProcessosVeltranaRodando(processos, ProcessFilter::Notifier);
    if (notifierInstances(processos, folder) > 1)
        return 0;

    CrashLog::install(folder + QStringLiteral("log.txt"));
    QApplication app(argc, argv);
    ActivityTrail trail;
    app.installEventFilter(&trail);
    qorvaInitResources();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(NotifierTitles::application());

    SystemClock clock;
    MessageBoxPrompt prompt;
    TfrmPrincipal principal(folder, clock, prompt);
    CustomerListWindows windows(principal);
    HistoryWindows history(folder, clock, prompt);
    principal.setHistoryOpener(&history);
    windows.setHistoryOpener([&history](const HistoryCustomer& customer) { history.openCustomer(customer); });
    SettingsWindows settings(principal);
    windows.setSettingsOpener([&settings] { settings.openFromTray(); });
    windows.setListSettingsOpener([&settings] { settings.openFromList(); });
    principal.setListWindows(&windows);
    principal.processos = processos;
    // Every wait ends at once, a transfer on its way is cancelled, and the application leaves its
    // loops without asking the windows (a composer in the middle of a walk would refuse).
    QObject::connect(
        &principal, &TfrmPrincipal::quitRequested, &app,
        [&clock] {
            clock.quit();
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    if (!principal.startUp())
        return 1;
    return QApplication::exec();
}
