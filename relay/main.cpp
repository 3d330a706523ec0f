#include "common/platform/Clock.h"
#include "common/platform/ProgramFolder.h"
#include "common/platform/UserError.h"
#include "common/text/RelayCopyName.h"
#include "common/widgets/MessageBoxPrompt.h"
#include "relay/TWhatsEngineRelayAdapter.h"
#include "relay/app/RelayLog.h"
#include "relay/app/TerminationSignals.h"
#include "relay/app/TfrmPrincipalWS.h"
#include "relay/browser/BrowserRuntime.h"
#include "relay/browser/QtEngineApplication.h"
#include "relay/browser/TFrmConsoleAdapter.h"
#include "relay/engine/TCEFConfig.h"
#include "relay/engine/TWhatsEngine.h"

#include <QApplication>

int main(int argc, char** argv) {
    SystemClock clock;

    // The browser runtime reads its switches once, when the application's first profile is made,
    // so they are in place before the application object exists.
    TCEFConfig runtime(clock);
    runtime.setRuntimeVersions(browserRuntimeVersions());
    try {
        if (!runtime.StartMainProcess()) {
            qCCritical(lcRelay) << "the browser runtime cannot start";
            return 1;
        }
    } catch (const UserError& e) {
        qCCritical(lcRelay) << "the browser runtime cannot start:" << e.what();
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(relayName());
    // The relay lives in the tray; closing the console must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    MessageBoxPrompt prompt;
    QtEngineApplication application;
    TWhatsEngine engine(runtime, clock, prompt, application, makeFrmConsoleFactory(clock, runtime, prompt));
    TWhatsEngineRelayAdapter whatsapp(engine);
    engine.Loaded();

    TfrmPrincipalWS principal(programFolder(), whatsapp, clock, prompt);
    QObject::connect(&principal, &TfrmPrincipalWS::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &principal,
                     &TfrmPrincipalWS::finishProgram);

    if (!principal.FormCreate())
        return 0;
    return QApplication::exec();
}
