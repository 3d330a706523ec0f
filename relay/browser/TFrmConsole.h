#pragma once

#include "relay/browser/ConsolePage.h"
#include "relay/browser/TFrmQRCode.h"
#include "relay/engine/ConsoleHost.h"
#include "relay/engine/EngineConsole.h"
#include "relay/engine/EngineTypes.h"
#include "relay/engine/TypeHeader.h"

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>

class Clock;
class CommandCatalogue;
class ConsolePage;
class ConsoleProtocol;
class Prompt;
class QFrame;
class QLabel;
class QWebEngineProfile;
class QWebEngineView;
class TCEFConfig;
class TChatList;
class TResponseRecord;
class TResultQRCodeClass;
class TRetornoAllContacts;
class Timer;

// An error the console raises to its caller with the user's text ("Erro ao criar browser no CEF",
// "OnGetQrCode não foi definido", the missing runtime on SetOwnerForm).
class ConsoleError : public std::runtime_error {
public:
    explicit ConsoleError(const QString& text)
        : std::runtime_error(text.toStdString())
        , m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};

// What the console needs from the engine that owns it (OwnerForm). The engine implements it.
class ConsoleOwner {
public:
    virtual ~ConsoleOwner() = default;
    // Status is Server_Connected or Inject_Initialized: the script may be injected.
    virtual bool injectionAllowed() const = 0;
    // Status is Inject_Initialized: the monitor tick sends its requests.
    virtual bool authenticated() const = 0;
    virtual int configZoom() const = 0;     // Config.Zoom
    virtual int secondsMonitor() const = 0; // Config.SecondsMonitor
    virtual bool processGroupMessages() const = 0;
    virtual bool multiDevice() const = 0;   // InjectJS.MultiDevice: 25 s browser start-up limit
    virtual bool scriptReady() const = 0;   // InjectJS.Ready
    virtual QString scriptText() const = 0; // InjectJS.JSScript, lines joined with "\n"
    virtual void afterInjectJS() = 0;       // raises OnAfterInjectJS when assigned
    virtual bool hasGetQrCodeHandler() const = 0;
    // Raises OnGetQrCode (sender the console); the record lives until the call returns.
    virtual void raiseGetQrCode(TResultQRCodeClass& result) = 0;
    virtual void raiseGetAllContactList(const TRetornoAllContacts& contacts) = 0;
    virtual void raiseGetInviteGroup(const QString& invite) = 0;
};

// Waits at least `ms` milliseconds on the clock while the event loop keeps running; callers must
// expect other handlers to run meanwhile.
void SleepProcessing(Clock& clock, int ms);

// The console window: hosts the browser showing WhatsApp Web in the one profile of the runtime,
// carries the commands into the page and the page's console lines back to the engine, detects the
// login, injects the script, runs the monitor, captures the QR code and stops the browser in order.
// Everything runs on the user-interface thread. Closing only hides it until the shutdown chain has
// run; then it announces Th_Destroy and, unless someone owns it (the engine holds it through
// EngineConsole), deletes itself.
class TFrmConsole : public QWidget, public ConsoleHost, public EngineConsole {
    Q_OBJECT
public:
    // The private messages of the shutdown chain, delivered as queued events.
    static const QEvent::Type CONSOLE_FINALIZE;       // orderly shutdown (the engine's Disconnect)
    static const QEvent::Type CONSOLE_DESTROY_PARENT; // browser host gone; may arrive twice

    // Browser start-up limits of Connect, in milliseconds.
    static constexpr int kCreateLimitMs = 15000;
    static constexpr int kCreateLimitMultiDeviceMs = 25000;

    // The page's address is WhatsAppWeb of enderecos.ini in the runtime's program folder.
    TFrmConsole(Clock& clock, TCEFConfig& runtime, Prompt& prompt, QWidget* parent = nullptr);
    ~TFrmConsole() override;

    // ---- Properties
    ConsoleOwner* OwnerForm() const { return FOwner; }
    // Raises ConsoleError when the runtime is not ready or the owner's script is not ready.
    void SetOwnerForm(ConsoleOwner* value);
    // Keeps `owner` for the console's life and makes it the OwnerForm.
    void adoptOwner(std::unique_ptr<ConsoleOwner> owner);
    // Whether closing at the end of the shutdown deletes the console (true unless an owner holds it).
    void setDeleteOnClose(bool value) { m_deleteOnClose = value; }
    void setOnNotificationCenter(TNotificationCenter callback) {
        FOnNotificationCenter = std::move(callback);
    }
    void setOnErrorInternal(TOnErroInternal callback) { FOnErrorInternal = std::move(callback); }
    bool MonitorLowBattry() const { return FMonitorLowBattry; }
    void setMonitorLowBattry(bool value) override { FMonitorLowBattry = value; }
    bool Conectado() const { return FConectado; }
    TFrmQRCode* FormQrCode() const { return FrmQRCode; }
    std::shared_ptr<const TChatList> ChatList() const override;
    TTypeHeader HeaderAtual() const { return FHeaderAtual; }
    int PaginaId() const { return LPaginaId; }
    int Zoom() const { return Fzoom; }
    bool CanClose() const { return FCanClose; }
    TFormQrCodeType FormType() const { return FFormType; }
    QFrame* Pnl_Top() const { return m_pnlTop; }
    QFrame* Pnl_Geral() const { return m_pnlGeral; }
    QWebEngineView* Chromium1() const { return m_view; }
    QString defaultUrl() const { return m_defaultUrl; }
    QLabel* Lbl_Caption() const { return m_lblCaption; }
    QLabel* lbl_Versao() const { return m_lblVersao; }
    QLabel* Img_LogoEngine() const { return m_imgLogoEngine; }
    QLabel* Img_Brasil() const { return m_imgBrasil; }

    // ---- Reaching outside the program. The defaults hand an address to the desktop's browser,
    // start a program detached and end the application; tests put observers in their place.
    void setOpenExternally(std::function<void(const QUrl&)> open);
    void setStartProgram(std::function<bool(const QString& program)> start) {
        m_startProgram = std::move(start);
    }
    void setQuitApplication(std::function<void()> quit) { m_quitApplication = std::move(quit); }

    // The hint of lbl_Versao: four lines, memory in whole megabytes.
    static QString memoryHint(qint64 applicationBytes, qint64 totalBytes, qint64 availableBytes,
                              int loadPercent);
    // Pointing at lbl_Versao, Img_LogoEngine or Img_Brasil: the hint with the figures of the moment
    // (the program with its browser processes, and the machine).
    void UpdateMemoryHint();
    // Clicking Img_Brasil: starts the program's own executable, then ends this one. When the new
    // copy cannot be started this one keeps running, so the relay never simply disappears.
    void RestartProgram();

    // The command operations (one command text each, handed to ExecuteJS).
    CommandCatalogue& commands() { return *m_catalogue; }
    ConsoleProtocol& protocol() { return *m_protocol; }

    // ---- Lifecycle
    // Creates the browser and waits for it (15 s, 25 s with multi-device). On failure announces
    // Th_Disconnected and raises ConsoleError("Erro ao criar browser no CEF").
    void Connect() override;
    void DisConnect() override;
    void StopWebBrowser() override;
    void ReloaderWeb() override;
    void StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm) override;
    void StopQrCode(TFormQrCodeType PQrCodeType) override;
    void StartMonitor(int Seconds);
    void StopMonitor();
    void SetZoom(int Pvalue) override;
    // Post the private messages (what the engine's Disconnect and forced shutdown do).
    void postFinalize() override;
    void postDestroyParent() override;

    // ---- The command channel
    // Raises ConsoleNotConnected when not connected; does nothing on a runtime error or without a
    // browser. Deferred: the call returns first, the text runs at the next turn of the event loop
    // if the console and its browser still exist.
    void ExecuteJS(const QString& script, TRunMode mode) override;
    void ExecuteJS(const QString& PScript, bool PDirect, const QString& Purl = QStringLiteral("about:blank"),
                   int pStartline = 0);
    // At once, without checks (injection and StartMonitor only).
    void ExecuteScriptNow(const QString& PScript, const QString& Purl = QStringLiteral("about:blank"),
                          int pStartline = 0);
    void SendNotificationCenterDirect(TTypeHeader kind, const TResponseRecord* record = nullptr) override;
    void SleepProcessing(int ms);

    // ---- QR code
    void CaptureQrCode();
    void CaptureQrCodeWeb();
    void ProcessQrCode(TQrCodeClass& record) override;

    // ---- Ticks (public so that tests can drive them on a manual clock)
    void injectionTick();
    void monitorTick();
    void captureTick();
    bool BatteryCheckDue();

    // ---- The rest of ConsoleHost
    bool hasNotificationCenter() const override;
    void callNotificationCenter(TTypeHeader kind, const QString& value,
                                const TResponseRecord* record) override;
    void OnErrorInternal(const QString& error, const QString& infoAdc) override;
    void raiseGetAllContactList(const TRetornoAllContacts& contacts) override;
    void raiseGetInviteGroup(const QString& invite) override;
    bool processGroupMessages() const override;
    bool multiDevice() const override;
    void WriteConsoleLog(const QString& text, const QString& label) override;
    void hideQrWindow() override;
    void setTimerConnect(bool on) override;
    void setTimerMonitoring(bool on) override;
    void ClearBrowserEvents() override;
    void setCanUpdate(bool on) override { FCanUpdate = on; }
    void processPendingMessages() override;
    bool isConnected() const override { return FConectado; }

    // ---- The rest of EngineConsole
    QObject* sender() override { return this; }
    void setNotificationCenter(TNotificationCenter center) override {
        setOnNotificationCenter(std::move(center));
    }
    void setErrorInternal(TOnErroInternal relay) override { setOnErrorInternal(std::move(relay)); }
    bool isShowing() const override { return isVisible(); }
    void show() override { QWidget::show(); }
    bool qrWindowExists() const override { return !FrmQRCode.isNull(); }
    bool qrWindowShowing() const override;
    void showQrWindow(TFormQrCodeType type) override;
    void stopQrCapture() override;
    // The browser's processes end with its page; the close chain is what the engine waits for.
    void startSentinel() override {}
    CommandCatalogue& catalogue() override { return *m_catalogue; }

    // The keep-alive clicker run on every title change.
    static QString keepAliveScript();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Chromium1TitleChange(const QString& title);
    void Chromium1AfterCreated();
    void Chromium1Close();
    void attachBrowserEvents();
    void createBrowser();
    void destroyBrowser();
    void onFinalize();
    void onDestroyParent();
    void FrmQRCodeClosed();
    void runInPage(const QString& script);
    void announceDestroy();

    Clock& m_clock;
    TCEFConfig& m_runtime;
    Prompt& m_prompt;
    QString m_defaultUrl;

    ConsoleOwner* FOwner = nullptr;
    std::unique_ptr<ConsoleOwner> m_adoptedOwner;
    bool m_deleteOnClose = true;
    bool m_destroyAnnounced = false;
    bool FConectado = false;
    int LPaginaId = 0;
    bool FCanClose = false;
    bool FCanUpdate = false;
    int Fzoom = 1;
    std::unique_ptr<Timer> FTimerConnect;
    std::unique_ptr<Timer> FTimerMonitoring;
    int FCountBattery = 0;
    int FCountBatteryMax = 18;
    bool FMonitorLowBattry = false;
    QPointer<TFrmQRCode> FrmQRCode; // child of the console
    TFormQrCodeType FFormType = TFormQrCodeType::Ft_Http;
    TTypeHeader FHeaderAtual = TTypeHeader::Th_None;
    TNotificationCenter FOnNotificationCenter;
    TOnErroInternal FOnErrorInternal;

    std::unique_ptr<CommandCatalogue> m_catalogue;
    std::unique_ptr<ConsoleProtocol> m_protocol;

    QFrame* m_pnlGeral = nullptr; // children of the console
    QFrame* m_pnlTop = nullptr;
    QLabel* m_lblCaption = nullptr;
    QLabel* m_lblVersao = nullptr;
    QLabel* m_imgLogoEngine = nullptr;
    QLabel* m_imgBrasil = nullptr;
    std::function<void(const QUrl&)> m_openExternally;
    std::function<bool(const QString&)> m_startProgram;
    std::function<void()> m_quitApplication;
    // The profile outlives the page and the view (declared first, destroyed last).
    std::unique_ptr<QWebEngineProfile> m_profile;
    QPointer<QWebEngineView> m_view; // child of Pnl_Geral
    QPointer<ConsolePage> m_page;    // owned by the view
    bool m_browserInitialised = false;
    bool m_parentDestroyed = false;
    bool m_eventsAttached = false;
    QList<QMetaObject::Connection> m_browserEvents;
};
