#include "common/platform/Clock.h"
#include "common/platform/ProgramFolder.h"
#include "common/platform/Prompt.h"
#include "common/platform/UserError.h"
#include "common/text/RelayCopyName.h"
#include "common/widgets/MessageBoxPrompt.h"
#include "relay/TWhatsEngineRelayAdapter.h"
#include "relay/app/RelayLog.h"
#include "relay/app/TerminationSignals.h"
#include "relay/app/TfrmPrincipalWS.h"
#include "relay/browser/QtEngineApplication.h"
#include "relay/browser/TFrmConsoleAdapter.h"
#include "relay/engine/TCEFConfig.h"
#include "relay/engine/TWhatsEngine.h"

#include <QApplication>
#include <QScopeGuard>

#include <exception>
#include <memory>

int main(int argc, char** argv) {
    SystemClock clock;

    // The settings and folders of the browser are in place before anything else starts.
    TCEFConfig runtime(clock);
    QString startError;
    try {
        if (!runtime.StartMainProcess())
            startError = QStringLiteral("O navegador do %1 não pôde ser iniciado.").arg(relayName());
    } catch (const std::exception& e) {
        startError = UserError::textOf(e);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(relayName());
    // The relay lives in the tray; closing the console must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    MessageBoxPrompt prompt;
    if (!startError.isEmpty()) {
        qCCritical(lcRelay) << "the browser runtime cannot start:" << startError;
        prompt.message(Prompt::Icon::Error, relayName(), startError);
        return 1;
    }
    QtEngineApplication application;
    // Building the engine creates its folders and reads its settings; what fails there (a program
    // folder it cannot write, a file where a folder should be, a bad path in the settings) goes to
    // the error report, and the program ends in order.
    std::unique_ptr<TWhatsEngine> engine;
    try {
        engine = std::make_unique<TWhatsEngine>(runtime, clock, prompt, application,
                                                makeFrmConsoleFactory(clock, runtime, prompt));
    } catch (const std::exception& e) {
        const QString text = UserError::textOf(e);
        qCCritical(lcRelay) << "the engine cannot start:" << text;
        prompt.message(Prompt::Icon::Error, relayName(), text);
        return 1;
    }
    TWhatsEngineRelayAdapter whatsapp(*engine, clock);

    TfrmPrincipalWS principal(programFolder(), whatsapp, clock, prompt);
    QObject::connect(&principal, &TfrmPrincipalWS::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // A browser that cannot run ends the relay with the reason in its state file.
    runtime.onBrowserCannotStart = [&whatsapp](const QString& why) {
        if (whatsapp.onBrowserCannotStart)
            whatsapp.onBrowserCannotStart(why);
    };
    const auto unhook = qScopeGuard([&runtime] { runtime.onBrowserCannotStart = nullptr; });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &principal,
                     &TfrmPrincipalWS::finishProgram);

    try {
        engine->Loaded();
        if (!principal.FormCreate())
            return 0;
    } catch (const std::exception& e) {
        const QString text = UserError::textOf(e);
        qCCritical(lcRelay) << "the relay cannot start:" << text;
        prompt.message(Prompt::Icon::Error, relayName(), text);
        principal.finishProgram();
        return 1;
    }
    return QApplication::exec();
}
