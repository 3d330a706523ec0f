#pragma once

#include "common/platform/Clock.h"
#include "common/platform/CopyDataChannel.h"
#include "common/platform/Prompt.h"
#include "common/platform/Timer.h"
#include "common/process/ProcessTable.h"
#include "notifier/core/FormTarget.h"
#include "notifier/core/NotifierContext.h"
#include "notifier/core/RelayStartHold.h"
#include "notifier/core/ResultFolder.h"
#include "notifier/core/WhatsAppMonitor.h"
#include "notifier/history/DocumentTroubles.h"
#include "notifier/tray/NotificationSound.h"
#include "notifier/tray/TrayIcon.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class HistoryOpener;
class ListWindows;
class PopupWindow;

// The notifier's main window: never shown, it owns the tray icon, the timers and the state the
// other windows read, runs the due-today checks in rotation, watches the relay's result folders,
// keeps the relay running and ends the program when the ERP is gone.
class TfrmPrincipal : public QWidget, public NotifierContext {
    Q_OBJECT
public:
    // `folder` is the notifier's folder with a trailing "/".
    TfrmPrincipal(const QString& folder, Clock& clock, Prompt& prompt, QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    // The start-up sequence; false when the program must end (the user has been told why).
    bool startUp();

    void setListWindows(ListWindows* windows) { m_windows = windows; }
    void setHistoryOpener(HistoryOpener* history) { m_history = history; }

    // Settings file routines; `arquivo` is a file name in the notifier's folder. Writing rewrites
    // the file under its lock (LockedIniFile) and throws FileError, leaving the file as it was, when
    // the lock cannot be taken or the file cannot be read or written.
    QString carregaChaveINI(const QString& arquivo, const QString& chave, const QString& subChave) const;
    void editaChaveINI(const QString& arquivo, const QString& chave, const QString& subChave,
                       const QString& valor) const;
    void criaIni();
    void GravaLog(const QString& text) const;

    void MostraPopUp(const QString& titulo, const QString& mensagem, FormTarget form, bool notificacao,
                     const QString& complemento);

    bool VerificaAniversariantes();
    bool VerificaContasReceber();
    bool VerificaContasPagar();
    bool VerificaLocacao();

    // Starts this installation's relay copy when it is installed and not running, unless the relay
    // ended in a way that asks the start to wait (RelayStartHold). The timer form also switches the
    // result watcher on.
    void applyRelayStartRule(bool timerForm);

    // The copy-data message: a 102-byte block in, 999 or 0 out.
    qint32 WMCopyData(const QByteArray& block);

    // Fields the other windows read.
    QString Pasta, Enviados, NaoEnviados, PastaCartas, vnomewhats, vPastaProcessos;
    bool GravarLog = false;
    bool formConfig = false;
    int tmAltura = 0;
    QString eTerminal, eUsuario;
    QStringList mCarta;
    ProcessTable processos;

    // What the list windows and the settings dialog see of the main window.
    const QString& folder() const override { return m_folder; }
    Clock& clock() override { return m_clock; }
    Prompt& prompt() override { return m_prompt; }
    void pauseChecks() override { m_timerNotificacao.stop(); }
    void resumeChecks() override { m_timerNotificacao.start(); }
    void setConfiguring(bool on) override { formConfig = on; }
    bool configuring() const override { return formConfig; }
    void relayStartAsked() override { m_relayHold.userAsked(m_clock.now()); }

    TrayIcon& tray() { return m_tray; }
    Timer& timerNotificacao() { return m_timerNotificacao; }
    Timer& timerArquivos() { return m_timerArquivos; }
    Timer& fechaNotificacao() { return m_fechaNotificacao; }
    Timer& whatsAppLook() { return m_whatsAppLook; }
    int tag() const { return m_tag; }
    RelayStartHold& relayHold() { return m_relayHold; }
    PopupWindow* currentPopup() const;
    QString copyDataChannelName() const;

signals:
    // The program must end: "Sair", the ERP watchdog, or a failed start-up.
    void quitRequested();

private:
    void onCheckTick();
    void onResultTick();
    void onWatchdogTick();
    void onSoundChosen();
    void onPopupActivated(FormTarget form);
    void openForm(FormTarget form, bool applyRelayRule);
    bool runCheck(int kind);
    bool relayRunning();
    void lookAtWhatsApp();
    // The documents of this workstation that came back not delivered or with no WhatsApp account:
    // one red pop-up each, which opens the history on that message.
    void lookForDocumentTroubles();
    // `textOf` gives the pop-up's text for the result at a path.
    bool announceFirstResult(ResultFolder& folder, const std::function<QString(const QString&)>& textOf,
                             FormTarget form, const QString& picture);

    QString m_folder;
    Clock& m_clock;
    Prompt& m_prompt;
    TrayIcon m_tray;
    NotificationSound m_sound;
    Timer m_timerNotificacao;
    Timer m_timerArquivos;
    Timer m_fechaNotificacao;
    // The look at the relay's state runs whether or not the result watcher has been started: on a
    // day when every check finds something due, the watcher never starts.
    Timer m_whatsAppLook;
    int m_tag = 2;
    ListWindows* m_windows = nullptr;
    HistoryOpener* m_history = nullptr;
    QPointer<PopupWindow> m_popup;
    // Every pop-up still open: each deletes itself when it closes; those left go with the window,
    // as they run on its clock.
    QList<QPointer<PopupWindow>> m_openPopups;
    ResultFolder m_sentFolder;
    ResultFolder m_failedFolder;
    qint64 m_relayPid = 0;
    bool m_resultTickRunning = false;
    CopyDataServer m_copyData;
    WhatsAppMonitor m_whatsApp;
    RelayStartHold m_relayHold;
    DocumentTroubles m_troubles;
    int m_ticksSinceTroubleLook = 1 << 20; // the first tick looks
    QList<History::Record> m_troublesToTell;
};
