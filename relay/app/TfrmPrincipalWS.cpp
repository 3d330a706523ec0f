#include "relay/app/TfrmPrincipalWS.h"

#include "common/platform/Clock.h"
#include "common/platform/Prompt.h"
#include "common/platform/RelayStateFile.h"
#include "common/platform/UserError.h"
#include "common/text/RelayCopyName.h"
#include "common/text/TextRoutines.h"
#include "relay/app/RelayEngine.h"
#include "relay/app/RelayLog.h"

#include <QCoreApplication>
#include <QFile>

#include <exception>

TfrmPrincipalWS::Processes TfrmPrincipalWS::systemProcesses() {
    return {[](const QString& exeName) { return RetornaExesAtivos(exeName); },
            [] {
                ProcessTable table;
                ProcessosVeltranaRodando(table, ProcessFilter::NotifierOnly);
                return table;
            }};
}

TfrmPrincipalWS::TfrmPrincipalWS(const QString& programFolder, RelayEngine& engine, Clock& clock,
                                 Prompt& prompt, Processes processes, QObject* parent)
    : QObject(parent)
    , m_folder(programFolder)
    , m_engine(engine)
    , m_clock(clock)
    , m_prompt(prompt)
    , m_processes(std::move(processes))
    , m_intake(programFolder, engine, m_fila, clock)
    , m_estado(programFolder + RelayStateFile::fileName(), GetComputerNameFunc(), clock,
               [this] { return m_fila.waitingCount(); })
    , m_inicia(clock, 200, this)
    , m_mensagem(clock, 1000, this)
    , m_tmrVerificaArquivos(clock, 6000, this)
    , m_filamensagem(clock, 8000, this)
    , m_fecharWhats(clock, 300000, this) {
    connect(&m_inicia, &Timer::timeout, this, &TfrmPrincipalWS::iniciaTimer);
    connect(&m_mensagem, &Timer::timeout, this, &TfrmPrincipalWS::mensagemTimer);
    connect(&m_tmrVerificaArquivos, &Timer::timeout, this, &TfrmPrincipalWS::tmrVerificaArquivosTimer);
    connect(&m_filamensagem, &Timer::timeout, this, &TfrmPrincipalWS::filamensagemTimer);
    connect(&m_fecharWhats, &Timer::timeout, this, &TfrmPrincipalWS::FecharWhatsTimer);
    connect(&m_tray, &RelayTray::finalizarChosen, this, &TfrmPrincipalWS::finishProgram);
    connect(&m_tray, &RelayTray::mostrarChatChosen, this, &TfrmPrincipalWS::mostrarChat);
    connect(&m_tray, &RelayTray::novoLoginChosen, this, &TfrmPrincipalWS::novoLogin);
    m_engine.onGetMyNumber = [this] { WhatsappGetMyNumber(); };
    m_engine.onDisconnected = [this] { disconnected(); };
    // Reported from inside the page's console callback: ending there would free the page under
    // the browser, so the end waits for the next turn of the event loop.
    m_engine.onDisconnectedBrute = [this] {
        QMetaObject::invokeMethod(this, &TfrmPrincipalWS::disconnected, Qt::QueuedConnection);
    };
    m_intake.onSent = [this] { m_estado.noteSent(); };
    m_fecharWhats.start();
}

TfrmPrincipalWS::~TfrmPrincipalWS() {
    m_engine.onGetMyNumber = nullptr;
    m_engine.onDisconnected = nullptr;
    m_engine.onDisconnectedBrute = nullptr;
}

QString TfrmPrincipalWS::expectedExeName(const QString& programFolder) {
    return relayCopyName(programFolder);
}

bool TfrmPrincipalWS::FormCreate() {
    m_tray.show();
    m_vnomewhats = expectedExeName(m_folder);
    m_computerName = GetComputerNameFunc();
    m_userName = GetWindowsUsername();
    QString error;
    if (!m_fila.open(m_folder + QStringLiteral("dbprocessamento.sdb"), &error)) {
        // Without its queue the relay stays idle until the tray menu or the liveness check ends it.
        m_estado.setEstado(RelayStatePublisher::Estado::Iniciando);
        reportError(error);
        return true;
    }
    m_fila.createTable();
    if (m_processes.countRunning && m_processes.countRunning(m_vnomewhats) >= 4) {
        qCInfo(lcRelay) << "three copies already run:" << m_vnomewhats;
        finishProgram();
        return false;
    }
    m_estado.setEstado(RelayStatePublisher::Estado::Iniciando);
    m_inicia.start();
    return true;
}

void TfrmPrincipalWS::iniciaTimer() {
    m_inicia.stop();
    WhatsLogin();
}

void TfrmPrincipalWS::WhatsLogin() {
    const QString failure =
        QStringLiteral("Erro ao conectar no WhatsApp! tente novamente em alguns segundos...");
    try {
        if (!m_engine.Auth()) {
            m_engine.FormQrCodeStart();
            try {
                m_engine.hideConsoleTopPanel();
                m_engine.setConsoleCaption(relayName());
                m_engine.showConsole();
                m_estado.setEstado(RelayStatePublisher::Estado::AguardandoLogin);
                QCoreApplication::processEvents();
            } catch (const std::exception& e) {
                qCWarning(lcRelay) << "console not shown:" << e.what();
                m_prompt.message(Prompt::Icon::Warning, QStringLiteral(u"ATENÇÃO"), failure);
                return;
            }
        }
        if (!m_engine.FormQrCodeShowing() && !m_engine.Auth())
            m_engine.showFormQrCode();
    } catch (const std::exception& e) {
        qCWarning(lcRelay) << "login not started:" << e.what();
        m_prompt.message(Prompt::Icon::Warning, QStringLiteral(u"ATENÇÃO"), failure);
    }
}

void TfrmPrincipalWS::WhatsappGetMyNumber() {
    m_meuNumero = FormataTelefone(m_engine.MyNumber());
    m_mensagem.start();
}

void TfrmPrincipalWS::mensagemTimer() {
    m_mensagem.stop();
    if (m_finishing)
        return;
    const QString marker = m_folder + QStringLiteral("reiniciawhats.tmp");
    if (QFile::exists(marker)) {
        QFile::remove(marker);
        try {
            m_engine.Disconnect();
        } catch (const std::exception& e) {
            qCWarning(lcRelay) << "disconnect failed:" << e.what();
        }
        finishProgram();
        return;
    }
    const QString notice = u"Conectado ao servidor do WhatsAPP: " +
                           m_clock.now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    try {
        if (!m_engine.Send(m_meuNumero, notice, QString()))
            qCInfo(lcRelay) << "connected notice not taken by the page";
    } catch (const std::exception& e) {
        qCInfo(lcRelay) << "connected notice not sent:" << e.what();
    }
    m_estado.setEstado(RelayStatePublisher::Estado::Conectado);
    try {
        if (m_engine.consoleExists()) {
            m_engine.hideConsole();
            m_engine.setConsoleCaption(relayName() + u" / " + m_meuNumero);
        }
    } catch (const std::exception& e) {
        qCWarning(lcRelay) << "console not hidden:" << e.what();
    }
    // Rows left waiting by a run that was killed go out first, instead of waiting for the next
    // document. A login that completes again while the send loop drains the queue leaves the loop
    // running: it opens the intake itself once the queue is empty.
    if (!m_filamensagem.isActive())
        runNext(m_fila.nextWaiting().has_value());
}

void TfrmPrincipalWS::tmrVerificaArquivosTimer() {
    m_tmrVerificaArquivos.stop();
    m_filamensagem.stop();
    bool sendLoop = false;
    try {
        if (const auto found = m_intake.nextFile()) {
            const QString& name = found->name;
            if (found->kind == HandOff::MessageKind::Document) {
                m_intake.EnviaArquivoWhats(name, Pasta() + name, Enviados() + name, NaoEnviados() + name);
                sendLoop = m_fila.nextWaiting().has_value();
            } else {
                m_intake.EnviarMensagemWhatsAPP(name, Pasta() + name, Enviados() + name,
                                                NaoEnviados() + name);
            }
        }
    } catch (const std::exception& e) {
        reportError(UserError::textOf(e));
    }
    runNext(sendLoop);
}

void TfrmPrincipalWS::filamensagemTimer() {
    m_filamensagem.stop();
    bool sendLoop = false;
    try {
        if (const auto row = m_fila.nextWaiting()) {
            bool handedOver = true;
            bool taken = false;
            try {
                handedOver = m_engine.SendFile(row->telefone, row->arquivo, QString());
                taken = handedOver;
            } catch (const std::exception& e) {
                // Left waiting, the row would be offered again every tick and hold up the intake
                // for good; it is handed over once, as the engine's own refusals are.
                qCWarning(lcRelay) << "attachment refused:" << row->arquivo << e.what();
            }
            if (!handedOver) {
                // The page did not take it: the row stays waiting and goes out at the next tick.
                qCInfo(lcRelay) << "queue row" << row->id << "not taken, kept waiting";
                sendLoop = true;
            } else if (QString error; m_fila.markSent(row->id, m_clock.now(), &error)) {
                sendLoop = m_fila.nextWaiting().has_value();
            } else {
                // A row that cannot be marked stays waiting and goes out with the next document
                // rather than every eight seconds.
                qCWarning(lcRelay) << "queue row" << row->id << "not marked:" << error;
            }
            if (taken)
                m_estado.noteSent();
        }
    } catch (const std::exception& e) {
        reportError(UserError::textOf(e));
    }
    runNext(sendLoop);
}

void TfrmPrincipalWS::runNext(bool sendLoop) {
    if (m_finishing)
        return;
    // A wait inside the tick may have let another handler switch a timer on; only one runs.
    if (sendLoop) {
        m_tmrVerificaArquivos.stop();
        m_filamensagem.start();
    } else {
        m_filamensagem.stop();
        m_tmrVerificaArquivos.start();
    }
}

void TfrmPrincipalWS::FecharWhatsTimer() {
    if (m_processes.notifiers && m_processes.notifiers().isEmpty()) {
        qCInfo(lcRelay) << "no notifier runs any more";
        finishProgram();
    }
}

void TfrmPrincipalWS::novoLogin() {
    if (!m_prompt.ask(relayName(), u"Confirme LogOut do " + relayName()))
        return;
    try {
        m_engine.showConsole();
        m_engine.Logtout();
        m_estado.setEstado(RelayStatePublisher::Estado::AguardandoLogin);
    } catch (const std::exception& e) {
        reportError(UserError::textOf(e));
    }
}

void TfrmPrincipalWS::mostrarChat() {
    try {
        m_engine.showConsole();
    } catch (const std::exception& e) {
        reportError(UserError::textOf(e));
    }
}

void TfrmPrincipalWS::finishProgram() {
    if (m_finishing)
        return;
    m_finishing = true;
    m_estado.stop(RelayStatePublisher::Estado::Encerrado);
    m_inicia.stop();
    m_mensagem.stop();
    m_tmrVerificaArquivos.stop();
    m_filamensagem.stop();
    m_fecharWhats.stop();
    try {
        m_engine.ShutDown();
    } catch (const std::exception& e) {
        qCWarning(lcRelay) << "engine shutdown:" << e.what();
    }
    emit quitRequested();
}

void TfrmPrincipalWS::disconnected() {
    // The state says why the relay stopped: the stop that follows keeps it.
    m_estado.stop(RelayStatePublisher::Estado::Desconectado);
    finishProgram();
}

void TfrmPrincipalWS::reportError(const QString& text) {
    qCWarning(lcRelay) << text;
    m_prompt.message(Prompt::Icon::Error, relayName(), text);
}
