#pragma once

#include "common/history/HistoryFiles.h"
#include "common/platform/Timer.h"
#include "common/process/ProcessTable.h"
#include "relay/app/AccountChecks.h"
#include "relay/app/DailyCounts.h"
#include "relay/app/DeliveryReports.h"
#include "relay/app/FilaProcesso.h"
#include "relay/app/FileIntake.h"
#include "relay/app/NotSentAttachments.h"
#include "relay/app/OptOutReplies.h"
#include "relay/app/QueueWrites.h"
#include "relay/app/RelayHistory.h"
#include "relay/app/RelayLease.h"
#include "relay/app/RelayOutcomes.h"
#include "relay/app/RelayStatePublisher.h"
#include "relay/app/RelayTray.h"
#include "relay/app/SendAttempts.h"
#include "relay/app/SentMessages.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class Clock;
class Prompt;
class RelayEngine;

// The relay's main window. It is never shown: it owns the queue, the five timers and the tray menu,
// answers the engine's events and decides, at the end of every intake and send tick, which one of
// the two runs next. The program ends by quitRequested().
class TfrmPrincipalWS : public QObject {
    Q_OBJECT
public:
    // What start-up and the liveness check look at among the running processes.
    struct Processes {
        std::function<int(const QString& exeName)> countRunning;
        std::function<ProcessTable()> notifiers;
    };
    static Processes systemProcesses();

    TfrmPrincipalWS(const QString& programFolder, RelayEngine& engine, Clock& clock, Prompt& prompt,
                    Processes processes = systemProcesses(), QObject* parent = nullptr);
    ~TfrmPrincipalWS() override;

    // The start-up sequence. False when this copy must end at once (three others run, or the
    // relay of another computer keeps the installation's lease). While a lease of another computer
    // is watched (up to three minutes) no browser starts and nothing is written to the state file;
    // the relay then takes the lease or ends.
    bool FormCreate();

    // "Parlomat" + the first folder below the root of `programFolder` + ".exe".
    static QString expectedExeName(const QString& programFolder);

    // Ticks and handlers, public for the tests that drive them.
    void iniciaTimer();
    void WhatsLogin();
    void WhatsappGetMyNumber();
    void mensagemTimer();
    void tmrVerificaArquivosTimer();
    void filamensagemTimer();
    void FecharWhatsTimer();
    void novoLogin();
    void mostrarChat();
    // The one orderly stop: the tray's finish entry, the engine's disconnection, the restart
    // marker, the liveness check and SIGTERM/SIGINT all end here.
    void finishProgram();
    // The browser cannot run: the state file says why, and the relay ends.
    void browserCannotStart(const QString& reason);

    QString Pasta() const { return m_intake.Pasta(); }
    QString Enviados() const { return m_intake.Enviados(); }
    QString NaoEnviados() const { return m_intake.NaoEnviados(); }
    QString vnomewhats() const { return m_vnomewhats; }
    QString MeuNumero() const { return m_meuNumero; }
    bool finishing() const { return m_finishing; }

    Timer& inicia() { return m_inicia; }
    Timer& mensagem() { return m_mensagem; }
    Timer& tmrVerificaArquivos() { return m_tmrVerificaArquivos; }
    Timer& filamensagem() { return m_filamensagem; }
    Timer& FecharWhats() { return m_fecharWhats; }
    FilaProcesso& fila() { return m_fila; }
    SendAttempts& attempts() { return m_attempts; }
    QueueWrites& queueWrites() { return m_queueWrites; }
    // The row the send loop hands over next, if one is due now.
    std::optional<FilaProcesso::Row> rowDue();
    FileIntake& intake() { return m_intake; }
    RelayTray& tray() { return m_tray; }
    RelayStatePublisher& estado() { return m_estado; }
    RelayLease& lease() { return m_lease; }
    OptOutReplies& optOut() { return m_optOut; }
    DailyCounts& counts() { return m_counts; }
    AccountChecks& accounts() { return m_accounts; }
    SentMessages& sentMessages() { return m_sentMessages; }
    DeliveryReports& deliveries() { return m_deliveries; }
    RelayHistory& history() { return m_history; }

signals:
    void quitRequested();

private:
    // Ends a tick with exactly one of intake and send loop running.
    void runNext(bool sendLoop);
    // Acts on the page's answer to a row's attachment.
    void rowAnswered(const FilaProcesso::Row& row, PageOutcome outcome, const QString& to);
    // Hands a due row to the page, at its number's account.
    void sendRow(const FilaProcesso::Row& row);
    // The tables beside the queue.
    void createTables();
    // Closes a row for good and tells the workstation that asked for its document.
    void giveUpRow(const FilaProcesso::Row& row, const QString& motivo, int tentativas);
    // The state file says whether the queue database refuses writes.
    void queueWritesChanged();
    void settleLateRowAnswers();
    void disconnected();
    void reconnectingChanged();
    void reportError(const QString& text);
    // One line of the relay's history file.
    void writeHistory(const History::Record& record);
    void leaseFree();
    void leaseHeld(const QString& computador);

    QString m_folder;
    QString m_vnomewhats;
    QString m_meuNumero;
    QString m_computerName;
    QString m_userName;
    RelayEngine& m_engine;
    Clock& m_clock;
    Prompt& m_prompt;
    Processes m_processes;
    FilaProcesso m_fila;
    SendAttempts m_attempts{m_fila};
    QueueWrites m_queueWrites{m_fila, m_attempts};
    FileIntake m_intake;
    NotSentAttachments m_notSent;
    AccountChecks m_accounts{m_fila};
    SentMessages m_sentMessages{m_fila};
    RelayHistory m_history;
    RelayOutcomes m_outcomes;
    DeliveryReports m_deliveries;
    RelayTray m_tray;
    RelayStatePublisher m_estado;
    RelayLease m_lease;
    DailyCounts m_counts;
    OptOutReplies m_optOut;
    // What start-up does once the lease is this relay's.
    std::function<void()> m_leaseTaken;
    Timer m_inicia;
    Timer m_mensagem;
    Timer m_tmrVerificaArquivos;
    Timer m_filamensagem;
    Timer m_fecharWhats;
    // Rows whose attachment may still be running in the page, with their answer to come.
    struct AwaitingRow {
        FilaProcesso::Row row;
        SendAnswer answer;
        QString to;
    };
    QHash<qint64, AwaitingRow> m_awaitingRows;
    // The connected session (when it began, in ms since the epoch); 0 while not connected.
    qint64 m_sessao = 0;
    // An intake or send tick is running; events run inside its waits, and no other tick may start.
    bool m_tickRunning = false;
    bool m_finishing = false;
};
