/*
 * Runs the relay's life. Start-up waits for the installation's lease before it writes any state or
 * starts the login. The engine's callbacks and the tray menu feed the handlers here. Two timer
 * loops take turns: the intake tick handles one handed-off file, and the send tick hands one due
 * queue row to the page. Every tick ends in runNext, which leaves one loop's timer running, and
 * m_tickRunning keeps a second tick from starting inside a running one's waits. Each stop goes
 * through finishProgram, which emits quitRequested once.
 */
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
#include <QScopedValueRollback>
#include <QSet>

#include <exception>
#include <utility>

// Binds both checks to the platform's process queries. The first counts running executables by
// name. The second lists only notifier processes, which is what FecharWhatsTimer watches.
TfrmPrincipalWS::Processes TfrmPrincipalWS::systemProcesses() {
    return {[](const QString& exeName) { return RetornaExesAtivos(exeName); },
            [] {
                ProcessTable table;
                ProcessosVeltranaRodando(table, ProcessFilter::NotifierOnly);
                return table;
            }};
}

// Members are built in the header's declaration order, so the components here get m_fila,
// m_attempts and m_history already constructed. The five timers get periods of 200, 1000, 6000,
// 8000 and 300000, and only the last starts in this constructor. m_estado reads the open attempt
// count through its lambda.
TfrmPrincipalWS::TfrmPrincipalWS(const QString& programFolder, RelayEngine& engine, Clock& clock,
                                 Prompt& prompt, Processes processes, QObject* parent)
    : QObject(parent)
    , m_folder(programFolder)
    , m_engine(engine)
    , m_clock(clock)
    , m_prompt(prompt)
    , m_processes(std::move(processes))
    , m_intake(programFolder, engine, m_fila, m_attempts, clock)
    , m_notSent(m_fila, m_intake.NaoEnviados())
    , m_history(programFolder, GetComputerNameFunc(), clock)
    , m_outcomes(m_sentMessages, m_history, m_notSent, clock)
    , m_deliveries(m_sentMessages, m_history, engine, clock)
    , m_estado(programFolder + RelayStateFile::fileName(), GetComputerNameFunc(), clock,
               [this] { return m_attempts.openRowCount(); })
    , m_lease(programFolder + RelayStateFile::fileName(), GetComputerNameFunc(), clock)
    , m_counts(programFolder, m_history.origin())
    , m_optOut(programFolder, engine, m_fila, clock, [this](const History::Record& r) { writeHistory(r); })
    , m_inicia(clock, 200, this)
    , m_mensagem(clock, 1000, this)
    , m_tmrVerificaArquivos(clock, 6000, this)
    , m_filamensagem(clock, 8000, this)
    , m_fecharWhats(clock, 300000, this) {
    // iniciaTimer and mensagemTimer stop their timer on entry, so each fires once per start. The
    // two loop timers are restarted only through runNext, and the liveness timer keeps firing.
    connect(&m_inicia, &Timer::timeout, this, &TfrmPrincipalWS::iniciaTimer);
    connect(&m_mensagem, &Timer::timeout, this, &TfrmPrincipalWS::mensagemTimer);
    connect(&m_tmrVerificaArquivos, &Timer::timeout, this, &TfrmPrincipalWS::tmrVerificaArquivosTimer);
    connect(&m_filamensagem, &Timer::timeout, this, &TfrmPrincipalWS::filamensagemTimer);
    connect(&m_fecharWhats, &Timer::timeout, this, &TfrmPrincipalWS::FecharWhatsTimer);
    connect(&m_tray, &RelayTray::finalizarChosen, this, &TfrmPrincipalWS::finishProgram);
    connect(&m_tray, &RelayTray::mostrarChatChosen, this, &TfrmPrincipalWS::mostrarChat);
    connect(&m_tray, &RelayTray::novoLoginChosen, this, &TfrmPrincipalWS::novoLogin);
    // These engine hooks capture this and are cleared in the destructor, so none of them is called
    // after destruction.
    m_engine.onGetMyNumber = [this] { WhatsappGetMyNumber(); };
    m_engine.onReconnecting = [this] { reconnectingChanged(); };
    m_engine.onDisconnected = [this] { disconnected(); };
    // Reported from inside the page's console callback: ending there would free the page under
    // the browser, so the end waits for the next turn of the event loop.
    m_engine.onDisconnectedBrute = [this] {
        QMetaObject::invokeMethod(this, &TfrmPrincipalWS::disconnected, Qt::QueuedConnection);
    };
    m_engine.onBrowserCannotStart = [this](const QString& reason) { browserCannotStart(reason); };
    connect(&m_lease, &RelayLease::available, this, &TfrmPrincipalWS::leaseFree);
    connect(&m_lease, &RelayLease::watchingOther, this, [this](const RelayStateFile::State& holder) {
        m_tray.setStatus(u"Verificando se o " + relayName() + u" do computador " + holder.computador +
                         u" ainda atende esta instalação...");
    });
    connect(&m_lease, &RelayLease::held, this,
            [this](const RelayStateFile::State& holder) { leaseHeld(holder.computador); });
    // A lease lost after it was held first abandons the state this relay published, then ends the
    // relay just as a lease held by another computer does.
    connect(&m_lease, &RelayLease::lost, this, [this](const RelayStateFile::State& holder) {
        m_estado.abandon();
        leaseHeld(holder.computador);
    });
    m_intake.onSent = [this] { m_estado.noteSent(); };
    m_intake.connectedSession = [this] { return m_sessao; };
    // Each document the intake queues is registered with m_notSent under its queue id, so a row
    // given up later can be reported against it.
    m_intake.onQueued = [this](qint64 id, const QString& documento, QStringView tipo) {
        m_notSent.add(id, documento, tipo);
    };
    m_queueWrites.changed = [this] { queueWritesChanged(); };
    m_intake.letterRefusal = [this](const QString& arquivo, const QString& destination) {
        return m_optOut.letterRefusal(arquivo, destination);
    };
    m_estado.contagens = [this] { return m_counts.at(m_clock.now()); };
    // The account check asks the engine about a number, and the answer comes back through
    // onNumberChecked below.
    m_accounts.ask = [this](const QString& id) { m_engine.NewCheckIsValidNumber(id); };
    m_accounts.settled = [this] {
        // Messages held while their number's account was unknown are released here.
        m_intake.releaseHeld();
        // The message that waited for the answer goes on now rather than a tick later.
        if (m_intake.holdsReleased() && !m_tickRunning && m_tmrVerificaArquivos.isActive())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Checked again when the queued call runs, because a tick may have begun, the
                    // relay may be finishing or the loop may have switched to sending in between.
                    if (!m_tickRunning && !m_finishing && m_tmrVerificaArquivos.isActive())
                        tmrVerificaArquivosTimer();
                },
                Qt::QueuedConnection);
    };
    m_engine.onNumberChecked = [this](const QString& id, bool valid) {
        m_accounts.answered(id, valid, m_clock.now());
    };
    m_engine.onDeliveryReport = [this](const DeliveryReport& report) { m_deliveries.report(report); };
    // A number reported as not delivered is dropped from the account checks.
    m_deliveries.notDelivered = [this](const QString& numero) { m_accounts.forget(numero); };
    m_intake.routeFor = [this](const QString& numero) { return m_accounts.routeFor(numero, m_clock.now()); };
    m_intake.onTaken = [this](const FileIntake::Outgoing& message, const QString& to, const QString& text) {
        m_outcomes.textTaken(message, to, text);
    };
    m_intake.onNotSent = [this](const FileIntake::Outgoing& message, const QString& motivo) {
        m_outcomes.notSent(message, motivo);
    };
    m_intake.onNoAccount = [this](const FileIntake::Outgoing& message) { m_outcomes.noAccount(message); };
    // Only the liveness check starts here; the login waits until FormCreate has obtained the
    // lease.
    m_fecharWhats.start();
}

// Clears every engine hook set in the constructor, because the engine is only referenced and may
// still raise events.
TfrmPrincipalWS::~TfrmPrincipalWS() {
    m_engine.onGetMyNumber = nullptr;
    m_engine.onReconnecting = nullptr;
    m_engine.onDisconnected = nullptr;
    m_engine.onDisconnectedBrute = nullptr;
    m_engine.onBrowserCannotStart = nullptr;
    m_engine.onNumberChecked = nullptr;
    m_engine.onDeliveryReport = nullptr;
}

// Called at start-up and again each time the queue accepts writes again, so creating a table that
// already exists must be harmless.
void TfrmPrincipalWS::createTables() {
    m_fila.createTable();
    m_attempts.createTable();
    m_notSent.createTable();
    m_accounts.createTable();
    m_sentMessages.createTable();
    m_optOut.createTable();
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
    // A queue that does not open still goes through the lease. Once the lease is taken, the state
    // becomes Iniciando and the error is shown, but no login starts.
    if (!m_fila.open(m_folder + QStringLiteral("dbprocessamento.sdb"), &error)) {
        // Without its queue the relay stays idle until the tray menu or the liveness check ends it.
        m_leaseTaken = [this, error] {
            m_estado.setEstado(RelayStatePublisher::Estado::Iniciando);
            reportError(error);
        };
        m_lease.watch();
        // watch() may decide at once. When another computer holds the lease, leaseHeld runs inside
        // it and finishProgram sets m_finishing, so false here means this copy ends now.
        return !m_finishing;
    }
    createTables();
    // A count of four or more copies of this executable ends this copy before the lease is
    // watched. Without a countRunning function, the check is skipped.
    if (m_processes.countRunning && m_processes.countRunning(m_vnomewhats) >= 4) {
        qCInfo(lcRelay) << "three copies already run:" << m_vnomewhats;
        finishProgram();
        return false;
    }
    // Nothing is written to the state file before the lease is this relay's.
    m_leaseTaken = [this] {
        m_estado.setEstado(RelayStatePublisher::Estado::Iniciando);
        // The login starts from the inicia tick, not inline, so it begins on a later turn of the
        // event loop.
        m_inicia.start();
    };
    m_lease.watch();
    return !m_finishing;
}

void TfrmPrincipalWS::leaseFree() {
    if (m_finishing)
        return;
    m_tray.setStatus(QString());
    // std::exchange empties m_leaseTaken before running it, so a repeated "available" runs
    // start-up at most once while keep runs each time.
    if (const auto taken = std::exchange(m_leaseTaken, {}))
        taken();
    // Renews the lease with the current session held by the state publisher.
    m_lease.keep(m_estado.sessao());
}

// Used both when another computer holds the lease and when this relay loses it; either way this
// copy ends, with the reason shown in the tray.
void TfrmPrincipalWS::leaseHeld(const QString& computador) {
    const QString why = u"O WhatsApp desta instalação já é atendido pelo " + relayName() +
                        u" do computador " + computador + u"; este não será iniciado.";
    qCWarning(lcRelay) << "another relay holds the lease:" << computador << "; this one ends";
    m_tray.setStatus(why);
    finishProgram();
}

void TfrmPrincipalWS::browserCannotStart(const QString& reason) {
    if (m_finishing)
        return;
    qCWarning(lcRelay) << "the browser does not start:" << reason;
    // The state file records the browser failure as the relay's error before it ends.
    m_estado.setErro(RelayStateFile::browserFailure(reason));
    m_tray.setStatus(u"Erro: " + m_estado.erro());
    // Reported from inside the engine's start: the end waits for the next turn of the event loop.
    QMetaObject::invokeMethod(this, &TfrmPrincipalWS::finishProgram, Qt::QueuedConnection);
}

void TfrmPrincipalWS::iniciaTimer() {
    m_inicia.stop();
    WhatsLogin();
}

// When the engine is not authenticated, the QR form is started and the console is shown with the
// relay's caption and the AguardandoLogin state. A failure in those console steps shows the
// warning and stops the login.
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
                // Lets the shown console process its events before the QR form is checked.
                QCoreApplication::processEvents();
            } catch (const std::exception& e) {
                qCWarning(lcRelay) << "console not shown:" << e.what();
                m_prompt.message(Prompt::Icon::Warning, QStringLiteral(u"ATENÇÃO"), failure);
                return;
            }
        }
        // The QR form is shown only when it is not already showing and the engine is still not
        // authenticated.
        if (!m_engine.FormQrCodeShowing() && !m_engine.Auth())
            m_engine.showFormQrCode();
    } catch (const std::exception& e) {
        qCWarning(lcRelay) << "login not started:" << e.what();
        m_prompt.message(Prompt::Icon::Warning, QStringLiteral(u"ATENÇÃO"), failure);
    }
}

// Raised by the engine once the login reports the account's own number. The connected notice and
// loop start wait for the mensagem tick.
void TfrmPrincipalWS::WhatsappGetMyNumber() {
    m_meuNumero = FormataTelefone(m_engine.MyNumber());
    m_mensagem.start();
}

void TfrmPrincipalWS::mensagemTimer() {
    m_mensagem.stop();
    if (m_finishing)
        return;
    // The restart marker is removed before disconnecting, so the next start does not find it and
    // end again.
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
        // A notice the page does not take is only logged; the relay still goes on as connected.
        if (m_engine.Send(m_meuNumero, notice, QString()).outcome() != PageOutcome::Taken)
            qCInfo(lcRelay) << "connected notice not taken by the page";
    } catch (const std::exception& e) {
        qCInfo(lcRelay) << "connected notice not sent:" << e.what();
    }
    // The send may let the relay finish, for example through a disconnection, and then nothing
    // further starts.
    if (m_finishing)
        return;
    // A session already begun is kept, so a repeated login report does not open a new session.
    // reconnectingChanged and novoLogin reset it to 0.
    if (m_sessao == 0)
        m_sessao = m_clock.now().toMSecsSinceEpoch();
    m_estado.setEstado(RelayStatePublisher::Estado::Conectado);
    m_optOut.start();
    m_deliveries.start();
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
    // running: it opens the intake itself once the queue is empty. Inside a running tick (a new
    // login during its wait) that tick decides at its end.
    if (!m_tickRunning && !m_filamensagem.isActive())
        runNext(rowDue().has_value());
}

// Rows already with the page, and rows QueueWrites keeps because their taken state is not yet
// recorded, are excluded so no row is handed over twice. The attempts table picks among the rest
// by the current time.
std::optional<FilaProcesso::Row> TfrmPrincipalWS::rowDue() {
    QSet<qint64> busy;
    for (auto it = m_awaitingRows.cbegin(); it != m_awaitingRows.cend(); ++it)
        busy.insert(it.key());
    for (const qint64 id : m_queueWrites.keptRows())
        busy.insert(id);
    return m_attempts.nextDueRow(m_clock.now(), busy);
}

// Both loop timers stop for the tick's duration, so neither fires inside its waits. The rollback
// clears m_tickRunning on every way out.
void TfrmPrincipalWS::tmrVerificaArquivosTimer() {
    // A tick that fires inside another one's wait leaves the decision to that one.
    if (m_tickRunning)
        return;
    const QScopedValueRollback running(m_tickRunning, true);
    m_tmrVerificaArquivos.stop();
    m_filamensagem.stop();
    try {
        // Answers that arrived since the last tick are recorded before new work is taken.
        m_intake.settleLateAnswers();
        settleLateRowAnswers();
        // While the queue database refuses writes no new work is taken: what the page takes
        // could not be recorded.
        const auto found = m_queueWrites.retry() ? m_intake.nextFile() : std::nullopt;
        // The same file name is joined to the intake, sent and not-sent folders. Documents go as
        // attachments and other kinds as text messages.
        if (found) {
            const QString& name = found->name;
            if (found->kind == HandOff::MessageKind::Document)
                m_intake.EnviaArquivoWhats(name, Pasta() + name, Enviados() + name, NaoEnviados() + name);
            else
                m_intake.EnviarMensagemWhatsAPP(name, Pasta() + name, Enviados() + name,
                                                NaoEnviados() + name);
        }
    } catch (const std::exception& e) {
        reportError(UserError::textOf(e));
    }
    // Rows that wait for a retry go out once their pause has passed, whatever kind of file came in.
    runNext(rowDue().has_value());
}

// Same shape as the intake tick, but it hands over at most one due row. While queue writes are
// refused, no row goes, and retry() is tried again at the next tick.
void TfrmPrincipalWS::filamensagemTimer() {
    if (m_tickRunning)
        return;
    const QScopedValueRollback running(m_tickRunning, true);
    m_filamensagem.stop();
    try {
        m_intake.settleLateAnswers();
        settleLateRowAnswers();
        if (const auto row = m_queueWrites.retry() ? rowDue() : std::nullopt)
            sendRow(*row);
    } catch (const std::exception& e) {
        reportError(UserError::textOf(e));
    }
    runNext(rowDue().has_value());
}

// Wait leaves the row untouched, so it stays due and is tried at a later tick. NoAccount and an
// engine refusal give the row up with 0 attempts counted.
void TfrmPrincipalWS::sendRow(const FilaProcesso::Row& row) {
    const AccountChecks::Route route = m_accounts.routeFor(row.telefone, m_clock.now());
    if (route.kind == AccountChecks::Route::Kind::Wait) {
        qCInfo(lcRelay) << "queue row" << row.id << "waits for the account of its number";
        return;
    }
    if (route.kind == AccountChecks::Route::Kind::NoAccount) {
        giveUpRow(row, FileIntake::noAccountText(row.telefone), 0);
        return;
    }
    try {
        const SendAnswer answer = m_engine.SendFile(route.id, row.arquivo, QString());
        // A pending answer counts as no attempt yet. The row waits in m_awaitingRows, which also
        // keeps rowDue from picking it again.
        if (answer.pending()) {
            qCInfo(lcRelay) << "queue row" << row.id << "awaits the page's answer";
            m_awaitingRows.insert(row.id, {row, answer, route.id});
        } else {
            rowAnswered(row, *answer.outcome(), route.id);
        }
    } catch (const std::exception& e) {
        // The number was checked at intake; a row the engine cannot address never goes.
        qCWarning(lcRelay) << "attachment refused:" << row.arquivo << e.what();
        giveUpRow(row, QString::fromUtf8(e.what()), 0);
    }
}

// Only a taken attachment is marked taken, counted as sent and reported. Any other outcome counts
// one attempt, and the attempt record decides whether to give up.
void TfrmPrincipalWS::rowAnswered(const FilaProcesso::Row& row, PageOutcome outcome, const QString& to) {
    if (outcome == PageOutcome::Taken) {
        m_queueWrites.taken(row.id, m_clock.now());
        m_estado.noteSent();
        m_outcomes.attachmentTaken(row, to);
        return;
    }
    // A refusal has its own reason text. Any other outcome is explained from the attachment's
    // file.
    const QString motivo = outcome == PageOutcome::Refused
                               ? QStringLiteral("o WhatsApp Web recusou o arquivo")
                               : NotSentAttachments::whyNotTaken(row.arquivo);
    const QString key = SendAttempts::rowKey(row.id);
    // The attempt is stored under the row's key together with the current session, so attempts of
    // different sessions stay apart.
    const SendAttempts::Record record = m_attempts.note(key, QString(), m_clock.now(), m_sessao, motivo);
    if (record.givesUp()) {
        qCWarning(lcRelay) << "queue row" << row.id << "given up after" << record.tentativas << "attempts";
        giveUpRow(row, motivo, record.tentativas);
    } else {
        qCInfo(lcRelay) << "queue row" << row.id << "not taken, tried again later";
    }
}

// The attempt is closed first, then the outcome is reported, then the row moves to the not-sent
// attachments along with the intake's error folder.
void TfrmPrincipalWS::giveUpRow(const FilaProcesso::Row& row, const QString& motivo, int tentativas) {
    m_attempts.close(SendAttempts::rowKey(row.id), motivo);
    m_outcomes.attachmentNotSent(row, motivo);
    m_notSent.giveUp(row, motivo, tentativas, m_clock.now(), m_intake.errorFolder());
}

void TfrmPrincipalWS::queueWritesChanged() {
    const QString prefix = QStringLiteral(u"banco de dados da fila não grava: ");
    // While writes are refused, the state shows this reason, and start-up tables are not retried.
    if (m_queueWrites.refusing()) {
        m_estado.setErro(prefix + m_queueWrites.refusal());
        return;
    }
    // Another reason the relay cannot work stays until its own cause clears it.
    if (m_estado.erro().startsWith(prefix))
        m_estado.setErro(QString());
    // Tables that a refusing file could not create at start-up are made now.
    createTables();
}

// The row, outcome and target are copied before erase destroys the entry. The entry is removed
// before rowAnswered runs, so a row whose answer has come is not settled twice.
void TfrmPrincipalWS::settleLateRowAnswers() {
    for (auto it = m_awaitingRows.begin(); it != m_awaitingRows.end();) {
        if (it->answer.pending()) {
            ++it;
            continue;
        }
        const FilaProcesso::Row row = it->row;
        const PageOutcome outcome = *it->answer.outcome();
        const QString to = it->to;
        it = m_awaitingRows.erase(it);
        qCInfo(lcRelay) << "late answer for queue row" << row.id;
        rowAnswered(row, outcome, to);
    }
}

// Nothing restarts once finishing has begun or while the browser is being brought back.
void TfrmPrincipalWS::runNext(bool sendLoop) {
    if (m_finishing)
        return;
    // Neither loop runs while the browser is brought back: the connected notice opens them again.
    if (m_engine.reconnecting())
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

// While the browser is brought back, nothing is handed to the page, and the time does not count as
// connected time: attempts made before and after belong to two sessions. The login that comes back
// reports the own number, and the connected notice opens the loops again in a new session.
void TfrmPrincipalWS::reconnectingChanged() {
    // Only the start of a reconnection is acted on; its end comes back through the login's number
    // report.
    if (m_finishing || !m_engine.reconnecting())
        return;
    qCWarning(lcRelay) << "the browser is being brought back; no work is taken meanwhile";
    // A session of 0 makes mensagemTimer open a new session when the login returns.
    m_sessao = 0;
    m_tmrVerificaArquivos.stop();
    m_filamensagem.stop();
    m_optOut.stop();
    m_deliveries.stop();
    m_estado.setEstado(RelayStatePublisher::Estado::Reconectando);
}

// Ends the relay once no notifier process is running. Without a notifiers function, this check
// never ends it.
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
        // After logout the session is cleared and the opt-out and delivery components stop until
        // the next login reports the number.
        m_engine.Logtout();
        m_sessao = 0;
        m_optOut.stop();
        m_deliveries.stop();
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

// Stops the lease and publishes Encerrado first, then stops every timer and component. Answers
// that have already arrived are settled and writes are tried once more before the engine shuts
// down.
void TfrmPrincipalWS::finishProgram() {
    if (m_finishing)
        return;
    m_finishing = true;
    m_lease.stop();
    m_estado.stop(RelayStatePublisher::Estado::Encerrado);
    m_inicia.stop();
    m_mensagem.stop();
    m_tmrVerificaArquivos.stop();
    m_filamensagem.stop();
    m_fecharWhats.stop();
    m_optOut.stop();
    m_deliveries.stop();
    settleLateRowAnswers();
    // Rows the page took whose taken state could not be written are only logged here.
    if (!m_queueWrites.retry())
        qCWarning(lcRelay) << "rows that went to the page and are not recorded go again at the next start:"
                           << m_queueWrites.keptRows();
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

void TfrmPrincipalWS::writeHistory(const History::Record& record) {
    // The history is a record for people; a line it cannot take does not stop the work.
    m_history.append(record);
}

// Every error is both logged and shown to the user in a blocking message with the relay's name.
void TfrmPrincipalWS::reportError(const QString& text) {
    qCWarning(lcRelay) << text;
    m_prompt.message(Prompt::Icon::Error, relayName(), text);
}
